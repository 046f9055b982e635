/*
 * Books transfers between two cash or bank accounts, and operating expenses paid from one. Both
 * operations round and check the amount, obtain their number before the transaction opens, resolve
 * the account codes inside it and finish by posting a journal entry under that number. A transfer
 * also stores a movement record, in the same transaction as its entry.
 */
#include "service/kas_service.hpp"

#include "repository/kas_repository.hpp"
#include "service/jurnal_service.hpp"
#include "service/keuangan_service.hpp"
#include "util/uang.hpp"

namespace zenvaro::service {

namespace {

inline constexpr std::string_view kTargetKas = "zenvaro::service::kas_service";

}  // namespace

Hasil<std::string> mutasi_kas(const db::Pool& pool, const model::MutasiKasRequest& req, std::string_view id_pengguna) {
  // Rounded before the test, so 0.004 becomes 0 and is refused, while 0.01 is accepted.
  const double nominal = uang::sen(req.nominal);
  if (!(nominal > 0)) return ditolak("Nominal mutasi kas/bank harus lebih besar dari 0");
  // Catches identical codes without touching the database; the resolved codes are compared again
  // inside the transaction.
  if (req.kode_akun_asal == req.kode_akun_tujuan) return ditolak("Rekening asal dan rekening tujuan tidak boleh sama");
  ZV_TRY(const std::string nomor, nomor_mutasi_baru("MUT-"));

  return db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<std::string> {
        ZV_TRY(std::string asal, akun_aktif_permintaan(tx, req.kode_akun_asal));
        ZV_TRY(std::string tujuan, akun_aktif_permintaan(tx, req.kode_akun_tujuan));
        // " 111010" and "111010" name one account: the entry would move nothing.
        if (asal == tujuan) return ditolak("Rekening asal dan rekening tujuan tidak boleh sama");
        // Stores the resolved codes, not the ones sent. It has to run before the posting below,
        // which moves both strings away.
        ZV_TRY_VOID(repository::simpan_mutasi_kas(tx, {.nomor_mutasi = nomor,
                                                       .id_sesi = req.id_sesi,
                                                       .kode_akun_asal = asal,
                                                       .kode_akun_tujuan = tujuan,
                                                       .nominal = nominal,
                                                       .keterangan = req.keterangan,
                                                       .id_pengguna = id_pengguna}));
        // The destination is passed first and the source second, the places that the expense and
        // the cash account take in catat_beban_operasional.
        ZV_TRY_VOID(posting_jurnal(tx, model::jurnal_dua_akun(nomor, req.keterangan, std::string(id_pengguna),
                                                              std::move(tujuan), std::move(asal), nominal)));
        return nomor;
      },
      {.target = kTargetKas, .isolasi = db::Isolasi::ReadCommitted});
}

Hasil<std::string> catat_beban_operasional(const db::Pool& pool, const model::BebanOperasionalRequest& req,
                                           std::string_view id_pengguna) {
  const double nominal = uang::sen(req.nominal);
  if (!(nominal > 0)) return ditolak("Nominal beban harus lebih besar dari 0");
  ZV_TRY(const std::string nomor, nomor_mutasi_baru("BBN-"));

  return db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<std::string> {
        ZV_TRY(std::string beban, akun_aktif_permintaan(tx, req.kode_akun_beban));
        ZV_TRY(std::string kas, akun_aktif_permintaan(tx, req.kode_akun_kas));
        // No movement record is written here: the journal entry carries the expense, and its
        // evidence number is the BBN- number returned to the caller.
        ZV_TRY_VOID(posting_jurnal(tx, model::jurnal_dua_akun(nomor, req.keterangan, std::string(id_pengguna),
                                                              std::move(beban), std::move(kas), nominal)));
        return nomor;
      },
      {.target = kTargetKas, .isolasi = db::Isolasi::ReadCommitted});
}

}  // namespace zenvaro::service

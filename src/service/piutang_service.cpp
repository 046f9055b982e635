/*
 * Records payments on credit sales and passes the list of receivables through from the repository.
 * bayar_piutang rounds and checks the amount, checks the sale number and draws the payment number
 * before a transaction opens. It then bundles these into a Pembayaran for catat_pembayaran, which
 * reads and writes under the sale's lock. The lock has to come first, because what is left to pay
 * is computed from rows that another payment on the same sale would change.
 */
#include "service/piutang_service.hpp"

#include <fmt/format.h>

#include "repository/pelanggan_repository.hpp"
#include "repository/piutang_repository.hpp"
#include "service/jurnal_service.hpp"
#include "service/keuangan_service.hpp"
#include "util/text.hpp"
#include "util/uang.hpp"

namespace zenvaro::service {

namespace {

inline constexpr std::string_view kTargetPiutang = "zenvaro::service::piutang_service";
// The receivable a collected payment leaves, whatever account the sale debited.
inline constexpr std::string_view kAkunPiutangUsaha = "113010";
inline constexpr std::string_view kBelumLunas = "belum_lunas";

// Carries a reference and two views and owns none of what they point to, so the request, the
// number and the user id must outlive the transaction; bayar_piutang keeps them alive across the
// call.
struct Pembayaran {
  const model::BayarPiutangRequest& req;
  double nominal = 0;  // to the cent
  std::string_view nomor_bayar;
  std::string_view id_pengguna;
};

// One attempt: the sale locked first, then what it was lowered by, the account, the
// rows, the customer, the entry last.
Hasil<std::string> catat_pembayaran(db::Transaction& tx, const Pembayaran& p) {
  const auto& req = p.req;
  ZV_TRY(const auto nota, repository::kunci_nota_piutang(tx, req.nomor_nota));
  if (!nota) return ditolak("Nota penjualan tidak ditemukan");
  const auto lunas = [&] { return ditolak(fmt::format("Piutang untuk nota {} sudah lunas", req.nomor_nota)); };
  if (nota->status_pembayaran != kBelumLunas) return lunas();
  // Every row from here on names the sale as stored.
  const std::string& nomor_nota = nota->nomor_nota;
  ZV_TRY(const auto pelunasan, repository::ambil_pelunasan_nota(tx, nomor_nota));
  const double total = nota->total_netto;
  // Returns set against the sale count like payments: with a total of 100000, 60000 paid and 15000
  // returned, 75000 is covered and 25000 is left.
  const double sudah = uang::sen(pelunasan.sudah_bayar + pelunasan.potong_retur);
  if (uang::sen(total - sudah) <= 0) return lunas();

  ZV_TRY(const std::string akun_kas, akun_aktif_permintaan(tx, req.kode_akun_kas));

  ZV_TRY_VOID(repository::simpan_pembayaran_piutang(tx, {.nomor_bayar = p.nomor_bayar,
                                                         .nomor_nota = nomor_nota,
                                                         .nominal_bayar = p.nominal,
                                                         .kode_akun_kas = akun_kas,
                                                         .id_pengguna = p.id_pengguna,
                                                         .catatan = req.catatan}));
  // `sudah` was read before this payment's row was written, so the amount is added here. With
  // 75000 of 100000 covered, a payment of 24999.99 settles the sale and one of 24999.98 leaves it
  // open.
  if (uang::sen(sudah + p.nominal) >= uang::sen(total - 0.01)) ZV_TRY_VOID(repository::lunaskan_penjualan(tx, nomor_nota));
  if (nota->id_pelanggan) ZV_TRY_VOID(repository::kurangi_piutang_pelanggan(tx, p.nominal, *nota->id_pelanggan));

  ZV_TRY_VOID(posting_jurnal(
      tx, model::jurnal_dua_akun(std::string(p.nomor_bayar),
                                 fmt::format("Pelunasan Piutang Nota {} - {}", nomor_nota, req.catatan.value_or("")),
                                 std::string(p.id_pengguna), akun_kas, std::string(kAkunPiutangUsaha), p.nominal)));
  return std::string(p.nomor_bayar);
}

}  // namespace

Hasil<std::vector<model::PiutangRow>> daftar_piutang(const db::Pool& pool) {
  return repository::daftar_piutang(pool);
}

Hasil<std::string> bayar_piutang(const db::Pool& pool, const model::BayarPiutangRequest& req,
                                 std::string_view id_pengguna) {
  const double nominal = uang::sen(req.nominal_bayar);
  // Tested after rounding, so 0.004 is refused as 0. The negated comparison also refuses a NaN,
  // which `nominal <= 0` would let through.
  if (!(nominal > 0)) return ditolak("Nominal pembayaran harus lebih besar dari 0");
  if (text::is_blank(req.nomor_nota)) return ditolak("Nomor nota tidak boleh kosong");
  ZV_TRY(const std::string nomor, nomor_mutasi_baru("BYR-PIU-"));

  const Pembayaran p{req, nominal, nomor, id_pengguna};
  return db::dalam_transaksi(
      pool, [&](db::Transaction& tx) { return catat_pembayaran(tx, p); },
      {.target = kTargetPiutang, .isolasi = db::Isolasi::ReadCommitted});
}

}  // namespace zenvaro::service

/*
 * Lists the cashiers' deposits that await verification and records the receipt of one.
 * verifikasi_setoran_kasir prepares the number, the description and the drawer's account before
 * the transaction. Inside it, the session is locked and its state checked, then the verification,
 * the cash movement and the journal entry are written. Movement and entry share number,
 * description, accounts and amount, so each can be found from the other.
 */
#include "service/setoran_kasir_service.hpp"

#include <fmt/format.h>

#include <string>

#include "repository/jurnal_repository.hpp"
#include "repository/kas_repository.hpp"
#include "repository/shift_repository.hpp"
#include "service/jurnal_service.hpp"
#include "service/keuangan_service.hpp"
#include "util/uang.hpp"

namespace zenvaro::service {

namespace {
inline constexpr std::string_view kTargetSetoran = "zenvaro::service::setoran_kasir_service";
}  // namespace

Hasil<std::vector<model::SetoranKasirPendingRow>> daftar_setoran_kasir_pending(const db::Pool& pool) {
  return repository::daftar_setoran_kasir_pending(pool);
}

Hasil<void> verifikasi_setoran_kasir(const db::Pool& pool, std::int64_t id_sesi,
                                     const model::VerifikasiSetoranKasirRequest& req, std::string_view id_pengguna) {
  const std::string tujuan_diminta = req.kode_akun_tujuan.value_or(std::string(model::kAkunKasBesar));
  const double nominal = uang::sen(req.nominal_diterima);
  // Built from the session id alone, so a session has one deposit number however often
  // verification is asked for: session 42 gives SETOR-SHIFT-42.
  const std::string nomor = fmt::format("SETOR-SHIFT-{}", id_sesi);
  const std::string keterangan =
      fmt::format("Penerimaan setoran kasir Shift #{} (Diterima oleh {}){}", id_sesi, id_pengguna,
                  req.catatan ? " - Catatan: " + *req.catatan : std::string());
  // Before the transaction: it holds the one connection an operation may have.
  ZV_TRY(const auto pemetaan, repository::ambil_pemetaan_akun(pool));
  const std::string asal = model::akun_untuk(pemetaan, "kas_laci_kasir");

  return db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<void> {
        // Locks the session's row before its state is judged. A second verification of the same
        // session waits here, then finds the deposit received and is refused, so the money is not
        // moved twice.
        ZV_TRY(const auto sesi, repository::kunci_status_setoran(tx, id_sesi));
        if (!sesi) return ditolak(fmt::format("Sesi kasir ID {} tidak ditemukan", id_sesi));
        if (sesi->status_setoran == model::kSetoranDiterima)
          return ditolak(fmt::format("Setoran untuk sesi kasir #{} sudah pernah diverifikasi sebelumnya", id_sesi));
        // An open session may still take sales and returns, so its deposit is not final until the
        // close.
        if (sesi->status != model::kSesiTutup)
          return ditolak(fmt::format("Sesi kasir #{} belum ditutup, setoran belum dapat diverifikasi", id_sesi));
        // Resolved before the first write; the code it returns, not the one requested, goes into
        // the movement and the entry.
        ZV_TRY(std::string tujuan, akun_aktif_permintaan(tx, tujuan_diminta));

        ZV_TRY_VOID(repository::simpan_verifikasi_setoran(
            tx, {.id_sesi = id_sesi, .id_penerima = id_pengguna, .catatan = req.catatan}));
        ZV_TRY_VOID(repository::simpan_atau_ganti_mutasi_kas(tx, {.nomor_mutasi = nomor,
                                                                   .id_sesi = id_sesi,
                                                                   .kode_akun_asal = asal,
                                                                   .kode_akun_tujuan = tujuan,
                                                                   .nominal = nominal,
                                                                   .keterangan = keterangan,
                                                                   .id_pengguna = id_pengguna}));
        // Debits the target and credits the drawer's account. `tujuan` is moved from here, so this
        // must stay its last use, after the movement that also reads it.
        ZV_TRY_VOID(posting_jurnal(
            tx, model::jurnal_dua_akun(nomor, keterangan, std::string(id_pengguna), std::move(tujuan), asal, nominal)));
        return {};
      },
      {.target = kTargetSetoran, .isolasi = db::Isolasi::ReadCommitted});
}

}  // namespace zenvaro::service

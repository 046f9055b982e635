#include "service/shift_service.hpp"

#include <fmt/format.h>

#include <cmath>

#include "log/log.hpp"
#include "model/jurnal.hpp"
#include "repository/jurnal_repository.hpp"
#include "repository/nomor_dokumen_repository.hpp"
#include "repository/shift_repository.hpp"
#include "service/jurnal_service.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"
#include "util/uang.hpp"

namespace zenvaro::service {

namespace {

// The shifts log under the point of sale's target.
inline constexpr std::string_view kTargetShift = "zenvaro::service::penjualan_service";
constexpr unsigned kKunciGanda = 1062;  // ER_DUP_ENTRY
constexpr int kPercobaanBuka = 5;

// The named lock that the openings and closes of one terminal take first, so that they
// run one after the other rather than meet on the open-terminal key (an opening waiting
// there behind a close that moves the key deadlocks with it). The name folds letter case
// and trailing blanks as the key's collation does, digested to a fixed length.
std::string kunci_terminal(std::string_view id_terminal) {
  std::string_view t = id_terminal;
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return "sesi_kasir:" + crypto::base64url_encode(crypto::hmac_sha256("", text::lower(t)));
}

std::string pesan_tidak_ada_shift(std::string_view id_terminal) {
  return fmt::format("Tidak ada shift kasir aktif yang ditemukan pada terminal {}", id_terminal);
}

// The summary with its expected cash: the float and the cash takings less the cash
// refunds, never below 0.
model::RingkasanShiftAktif dengan_seharusnya(model::RingkasanShiftAktif r) {
  const double seharusnya = uang::sen(r.saldo_awal_laci + r.total_penjualan_tunai - r.total_retur_tunai);
  r.saldo_akhir_seharusnya = db::Angka{seharusnya < 0.0 ? 0.0 : seharusnya};
  return r;
}

// The entry of a difference (called for one above 0.01 either way): a shortage debits its
// account and credits the drawer, an overage the reverse.
model::JurnalBaru jurnal_selisih_kas(const model::PemetaanAkun& pemetaan, std::int64_t id_sesi, double selisih,
                                     double saldo_aktual, double seharusnya, const std::string& id_pengguna) {
  const std::string kas = model::akun_untuk(pemetaan, "kas_laci_kasir");
  const bool kurang = selisih < 0;
  const double jumlah = std::abs(selisih);
  model::JurnalBaru jurnal{
      .nomor_bukti = fmt::format("SHIFT-{}", id_sesi),
      .keterangan = fmt::format("SELISIH KAS {} TUTUP SHIFT KASIR #{} (FISIK: Rp {}, SEHARUSNYA: Rp {})",
                                kurang ? "KURANG" : "LEBIH", id_sesi, text::angka_pesan(saldo_aktual),
                                text::angka_pesan(seharusnya)),
      .id_pengguna = id_pengguna,
      .items = {},
  };
  if (kurang) {
    jurnal.items = {{model::akun_untuk(pemetaan, "selisih_kas_kurang"), jumlah, 0.0}, {kas, 0.0, jumlah}};
  } else {
    jurnal.items = {{kas, jumlah, 0.0}, {model::akun_untuk(pemetaan, "selisih_kas_lebih"), 0.0, jumlah}};
  }
  return jurnal;
}

}  // namespace

Hasil<std::int64_t> buka_shift(const db::Pool& pool, const std::string& id_pengguna, const std::string& id_terminal,
                               double saldo_awal, const std::optional<std::string>& catatan_operan) {
  // Under the terminal's lock the look-up sees the last opening or close; the unique key
  // on a terminal's open session still decides between openings that spell the terminal
  // otherwise. The loser (refused as a duplicate, or a deadlock's victim) looks again and
  // is answered with the winner.
  std::int64_t id_sesi = 0;
  for (int percobaan = 1;; ++percobaan) {
    auto baru = db::dalam_transaksi(pool, [&](db::Transaction& tx) -> Hasil<std::int64_t> {
      ZV_TRY_VOID(repository::kunci_awalan(tx, kunci_terminal(id_terminal)));
      ZV_TRY(const auto aktif, repository::cari_sesi_kasir_aktif(tx, id_terminal));
      if (aktif)
        return ditolak(fmt::format("Terminal {} masih memiliki shift kasir aktif (ID Sesi: {})", id_terminal, *aktif));
      ZV_TRY(const std::int64_t id, repository::simpan_sesi_kasir(tx, id_pengguna, id_terminal, saldo_awal, catatan_operan));
      return id;
    }, {.target = kTargetShift});
    if (baru) {
      id_sesi = *baru;
      break;
    }
    const unsigned kode = baru.error().kode_db;
    if ((kode != kKunciGanda && kode != db::kKodeDeadlock) || percobaan == kPercobaanBuka)
      return std::unexpected(baru.error());
  }
  // Its own transaction: a failure here leaves the session open and answered as failed.
  // The session's shared lock keeps a close out while its takings are attached, and a
  // session already closed gets none. The rows are found with a plain read and each
  // updated by its number, so no range of a day's sales is locked.
  ZV_TRY_VOID(db::dalam_transaksi(pool, [&](db::Transaction& tx) -> Hasil<void> {
    ZV_TRY(const bool buka, repository::kunci_sesi_bersama(tx, id_sesi));
    if (!buka) return {};
    ZV_TRY(const auto nota, repository::penjualan_tanpa_sesi_hari_ini(tx, id_pengguna));
    for (const auto& n : nota) ZV_TRY_VOID(repository::tautkan_penjualan_ke_sesi(tx, n, id_sesi));
    ZV_TRY(const auto retur, repository::retur_tanpa_sesi_hari_ini(tx, id_pengguna));
    for (const auto& n : retur) ZV_TRY_VOID(repository::tautkan_retur_ke_sesi(tx, n, id_sesi));
    return {};
  }, {.target = kTargetShift}));
  return id_sesi;
}

Hasil<std::optional<std::int64_t>> sesi_untuk_transaksi(db::Transaction& tx, std::optional<std::int64_t> id_sesi) {
  if (id_sesi) {
    ZV_TRY_VOID(repository::kunci_sesi_bersama(tx, *id_sesi));
    return id_sesi;
  }
  ZV_TRY(auto aktif, repository::kunci_sesi_terminal_bersama(tx, model::kTerminalKasirBawaan));
  return aktif;
}

Hasil<double> rekomendasi_modal_awal(const db::Pool& pool, std::string_view id_terminal) {
  ZV_TRY(const auto terakhir, repository::ambil_shift_terakhir_ditutup(pool, id_terminal));
  if (terakhir && terakhir->nominal_ditinggalkan_laci > 0) return terakhir->nominal_ditinggalkan_laci;
  ZV_TRY(const auto terpetakan, repository::saldo_awal_kas_laci_terpetakan(pool));
  if (terpetakan && *terpetakan > 0) return *terpetakan;
  ZV_TRY(const auto bawaan, repository::saldo_awal_kas_laci_bawaan(pool));
  if (bawaan && *bawaan > 0) return *bawaan;
  return 0.0;
}

Hasil<std::variant<model::ShiftAktifAda, model::ShiftAktifTidakAda>> ambil_shift_aktif(const db::Pool& pool) {
  ZV_TRY(const auto aktif, repository::cari_sesi_kasir_aktif(pool, model::kTerminalKasirBawaan));
  if (aktif) {
    ZV_TRY(auto rekap, repository::ambil_ringkasan_shift_aktif(pool, *aktif));
    if (!rekap) return ditolak("Data sesi aktif tidak ditemukan");
    return model::ShiftAktifAda{.ada_shift_aktif = true, .rekap = dengan_seharusnya(std::move(*rekap))};
  }
  ZV_TRY(auto terakhir, repository::ambil_shift_terakhir_ditutup(pool, model::kTerminalKasirBawaan));
  if (!terakhir) {
    ZV_TRY(const double modal, rekomendasi_modal_awal(pool, model::kTerminalKasirBawaan));
    return model::ShiftAktifTidakAda{
        .ada_shift_aktif = false, .modal_awal_rekomendasi = modal, .serah_terima_terakhir = {}};
  }
  return model::ShiftAktifTidakAda{
      .ada_shift_aktif = false,
      .modal_awal_rekomendasi = terakhir->nominal_ditinggalkan_laci,
      .serah_terima_terakhir =
          model::SerahTerimaTerakhir{
              .id_sesi_terakhir = terakhir->id_sesi,
              .id_pengguna_terakhir = std::move(terakhir->id_pengguna),
              .nama_pengguna_terakhir = std::move(terakhir->nama_pengguna),
              .waktu_tutup_terakhir = std::move(terakhir->waktu_tutup),
              .nominal_ditinggalkan_laci = terakhir->nominal_ditinggalkan_laci,
              .nominal_setor_kas_besar = terakhir->nominal_setor_kas_besar,
              .catatan_operan = std::move(terakhir->catatan_operan),
          },
  };
}

std::optional<std::string> label_alokasi(const std::optional<std::string>& pilihan_alokasi) {
  if (!pilihan_alokasi || pilihan_alokasi->empty()) return std::nullopt;
  const std::string& p = *pilihan_alokasi;
  if (p == "setor" || p == "setor_semua") return "Setor ke Kas Besar";
  if (p == "operan") return "Operan Antar Shift";
  if (p == "sebagian" || p == "bagi_sebagian") return "Setor Sebagian & Operan Sebagian";
  return p;
}

std::string catatan_tutup_shift(const std::optional<std::string>& pilihan_alokasi,
                                const std::optional<std::string>& catatan) {
  const auto label = label_alokasi(pilihan_alokasi);
  if (!label) return catatan.value_or("");
  const std::string_view isi = catatan ? text::trim(*catatan) : std::string_view{};
  if (isi.empty()) return fmt::format("[Alokasi: {}]", *label);
  return fmt::format("[Alokasi: {}] {}", *label, isi);
}

Hasil<model::ZReportResponse> tutup_shift(const db::Pool& pool, const std::string& id_pengguna,
                                          const model::TutupShiftRequest& req) {
  const std::string id_terminal = req.id_terminal.value_or(std::string(model::kTerminalKasirBawaan));
  // The figures stored are in cents; the counted cash's difference is computed from them.
  const double saldo_aktual = uang::sen(req.saldo_aktual);
  const double setor = uang::sen(req.nominal_setor_kas_besar.value_or(0.0));
  const double ditinggalkan = uang::sen(req.nominal_ditinggalkan_laci.value_or(saldo_aktual - setor));

  // Written once the attempt that computed the difference has ended, whatever its outcome.
  std::optional<std::string> peringatan;
  auto ditutup = db::dalam_transaksi(pool, [&](db::Transaction& tx) -> Hasil<std::int64_t> {
    peringatan.reset();
    // The open session on the terminal's key, locked: a sale or return committing into it
    // finishes first, a second close waits here and then finds none.
    ZV_TRY_VOID(repository::kunci_awalan(tx, kunci_terminal(id_terminal)));
    ZV_TRY(const auto aktif, repository::kunci_sesi_terminal_untuk_ditutup(tx, id_terminal));
    if (!aktif) return ditolak(pesan_tidak_ada_shift(id_terminal));
    const std::int64_t id = *aktif;
    ZV_TRY(const auto ringkasan, repository::ambil_ringkasan_shift_aktif(tx, id));
    if (!ringkasan) return ditolak(fmt::format("Data sesi kasir {} tidak ditemukan", id));
    const auto r = dengan_seharusnya(*ringkasan);

    const double seharusnya = r.saldo_akhir_seharusnya;
    // The count as sent decides whether a difference is journalled; what is stored and
    // journalled is the difference in cents.
    const double selisih_hitung = req.saldo_aktual - seharusnya;
    const double selisih = uang::sen(saldo_aktual - seharusnya);
    if (req.selisih && std::abs(*req.selisih - selisih_hitung) > 0.05)
      peringatan = fmt::format(
          "Inkonsistensi selisih shift kasir [Terminal: {}, Sesi: {}]! Klien mengklaim: {}, Server menghitung: {}",
          id_terminal, id, text::angka_pesan(*req.selisih), text::angka_pesan(selisih_hitung));

    std::string catatan = catatan_tutup_shift(req.pilihan_alokasi, req.catatan);
    ZV_TRY(const bool tertutup,
           repository::simpan_tutup_shift(
               tx, id,
               {
                   .total_penjualan_tunai = r.total_penjualan_tunai,
                   .total_penjualan_non_tunai = r.total_penjualan_non_tunai,
                   .total_pengeluaran_laci = r.total_retur_tunai,
                   .saldo_akhir_seharusnya = seharusnya,
                   .saldo_akhir_aktual = saldo_aktual,
                   .selisih = selisih,
                   .nominal_setor_kas_besar = setor,
                   .nominal_ditinggalkan_laci = ditinggalkan,
                   .status_setoran = setor > 0 ? "menunggu_verifikasi" : "tanpa_setoran",
                   .catatan = catatan.empty() ? std::nullopt : std::optional<std::string>(std::move(catatan)),
               }));
    if (!tertutup) return ditolak(pesan_tidak_ada_shift(id_terminal));
    if (std::abs(selisih_hitung) > 0.01) {
      // On the transaction's own connection, and only when an entry is due.
      ZV_TRY(const auto pemetaan, repository::ambil_pemetaan_akun(tx));
      ZV_TRY_VOID(service::posting_jurnal(
          tx, jurnal_selisih_kas(pemetaan, id, selisih, req.saldo_aktual, seharusnya, id_pengguna)));
    }
    return id;
  }, {.target = kTargetShift});
  if (peringatan) log::warn(kTargetShift, "{}", *peringatan);
  if (!ditutup) return std::unexpected(std::move(ditutup.error()));

  // After the commit, on the pool.
  ZV_TRY(auto laporan, repository::ambil_data_z_report(pool, *ditutup));
  if (!laporan) return ditolak("Gagal mengambil data closing shift Z-Report");
  return std::move(*laporan);
}

Hasil<model::ZReportResponse> ambil_z_report(const db::Pool& pool, std::int64_t id_sesi) {
  ZV_TRY(auto laporan, repository::ambil_data_z_report(pool, id_sesi));
  if (!laporan) return tidak_ditemukan(fmt::format("Data closing shift ID {} tidak ditemukan", id_sesi));
  return std::move(*laporan);
}

}  // namespace zenvaro::service

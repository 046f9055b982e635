// Cashier sessions (shifts): the opening's and the close's requests, the running summary
// of a session, the last handover, the close's write record, the closing report and the
// answers of the shift routes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/columns.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

// The terminal of a request that names none, and the one the sale, the return and the
// active-shift view look at.
inline constexpr std::string_view kTerminalKasirBawaan = "KASIR-01";

// Body of POST /api/pos/shift/buka.
struct BukaShiftRequest {
  double saldo_awal = 0;
  std::optional<std::string> id_terminal;
  std::optional<std::string> catatan_operan;
};
ZV_DESCRIBE_STRUCT(BukaShiftRequest, saldo_awal, id_terminal, catatan_operan)

struct BukaShiftResponse {
  std::int64_t id_sesi = 0;
  std::string pesan;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(BukaShiftResponse, id_sesi, pesan, success)

// Body of POST /api/pos/shift/tutup.
struct TutupShiftRequest {
  double saldo_aktual = 0;
  std::optional<double> selisih;  // the client's, compared only
  std::optional<std::string> id_terminal;
  std::optional<double> nominal_setor_kas_besar;
  std::optional<double> nominal_ditinggalkan_laci;
  std::optional<std::string> pilihan_alokasi;
  std::optional<std::string> catatan;
};
ZV_DESCRIBE_STRUCT(TutupShiftRequest, saldo_aktual, selisih, id_terminal, nominal_setor_kas_besar,
                   nominal_ditinggalkan_laci, pilihan_alokasi, catatan)

// The running figures of one session; the expected cash never goes below 0.
struct RingkasanShiftAktif {
  std::int64_t id_sesi = 0;
  std::string id_pengguna;
  std::optional<std::string> nama_pengguna;
  std::optional<std::string> id_terminal;
  std::optional<std::string> waktu_buka;
  db::Angka saldo_awal_laci;
  db::Angka total_penjualan_tunai;
  db::Angka total_penjualan_non_tunai;
  db::Angka total_retur_tunai;
  db::Angka saldo_akhir_seharusnya;  // computed from the others, not a column
};
ZV_DESCRIBE_STRUCT(RingkasanShiftAktif, id_sesi, id_pengguna, nama_pengguna, id_terminal, waktu_buka, saldo_awal_laci,
                   total_penjualan_tunai, total_penjualan_non_tunai, total_retur_tunai, saldo_akhir_seharusnya)

// The terminal's most recently closed session.
struct ShiftTerakhirDitutupRow {
  std::int64_t id_sesi = 0;
  std::string id_pengguna;
  std::string nama_pengguna;
  std::string waktu_tutup;
  std::optional<std::string> catatan_operan;
  db::Angka nominal_ditinggalkan_laci;  // the counted cash when the stored amount is not above 0
  db::Angka nominal_setor_kas_besar;
};
ZV_DESCRIBE_STRUCT(ShiftTerakhirDitutupRow, id_sesi, id_pengguna, nama_pengguna, waktu_tutup, catatan_operan,
                   nominal_ditinggalkan_laci, nominal_setor_kas_besar)

// GET /api/pos/shift/aktif: the open session's summary, or what the opening form needs.
struct ShiftAktifAda {
  bool ada_shift_aktif = true;
  RingkasanShiftAktif rekap;
};
ZV_DESCRIBE_STRUCT(ShiftAktifAda, ada_shift_aktif, rekap)

struct SerahTerimaTerakhir {
  std::int64_t id_sesi_terakhir = 0;
  std::string id_pengguna_terakhir;
  std::string nama_pengguna_terakhir;
  std::string waktu_tutup_terakhir;
  double nominal_ditinggalkan_laci = 0;
  double nominal_setor_kas_besar = 0;
  std::optional<std::string> catatan_operan;
};
ZV_DESCRIBE_STRUCT(SerahTerimaTerakhir, id_sesi_terakhir, id_pengguna_terakhir, nama_pengguna_terakhir,
                   waktu_tutup_terakhir, nominal_ditinggalkan_laci, nominal_setor_kas_besar, catatan_operan)

struct ShiftAktifTidakAda {
  bool ada_shift_aktif = false;
  double modal_awal_rekomendasi = 0;
  std::optional<SerahTerimaTerakhir> serah_terima_terakhir;
};
ZV_DESCRIBE_STRUCT(ShiftAktifTidakAda, ada_shift_aktif, modal_awal_rekomendasi, serah_terima_terakhir)

// The closing figures the close writes into the session's row.
struct TutupShiftBaru {
  double total_penjualan_tunai = 0;
  double total_penjualan_non_tunai = 0;
  double total_pengeluaran_laci = 0;
  double saldo_akhir_seharusnya = 0;
  double saldo_akhir_aktual = 0;
  double selisih = 0;
  double nominal_setor_kas_besar = 0;
  double nominal_ditinggalkan_laci = 0;
  std::string_view status_setoran;
  std::optional<std::string> catatan;  // NULL when none
};

// The closing report of one session, open or closed, as stored.
struct ZReportResponse {
  std::int64_t id_sesi = 0;
  std::string id_terminal;
  std::string id_pengguna;
  std::string nama_kasir;
  std::string waktu_buka;
  std::optional<std::string> waktu_tutup;
  db::Angka saldo_awal_laci;
  db::Angka total_penjualan_tunai;
  db::Angka total_penjualan_non_tunai;
  db::Angka total_retur_tunai;
  db::Angka saldo_akhir_seharusnya;
  db::Angka saldo_akhir_aktual;
  db::Angka selisih;
  db::Angka nominal_setor_kas_besar;
  db::Angka nominal_ditinggalkan_laci;
  std::optional<std::string> status_setoran;  // no value while the session is open
  std::optional<std::string> catatan_operan;
  std::optional<std::string> catatan;
  std::string status;
};
ZV_DESCRIBE_STRUCT(ZReportResponse, id_sesi, id_terminal, id_pengguna, nama_kasir, waktu_buka, waktu_tutup,
                   saldo_awal_laci, total_penjualan_tunai, total_penjualan_non_tunai, total_retur_tunai,
                   saldo_akhir_seharusnya, saldo_akhir_aktual, selisih, nominal_setor_kas_besar,
                   nominal_ditinggalkan_laci, status_setoran, catatan_operan, catatan, status)

struct TutupShiftResponse {
  std::string pesan;
  bool success = true;
  ZReportResponse z_report;
};
ZV_DESCRIBE_STRUCT(TutupShiftResponse, pesan, success, z_report)

}  // namespace zenvaro::model

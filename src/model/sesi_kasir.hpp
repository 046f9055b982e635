// Cashier sessions as the shift routes answer them: the running summary of a session
// and its closing report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/columns.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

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

}  // namespace zenvaro::model

// The financial reports: profit and loss over a period, and the balance sheet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/columns.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

// The account of the cost of goods sold, held apart from the other expenses.
inline constexpr std::string_view kAkunHpp = "510010";

// Query of GET /api/keuangan/laba-rugi; absent dates are the first of the local month
// and the local today.
struct PeriodeQuery {
  std::optional<std::string> tgl_awal;
  std::optional<std::string> tgl_akhir;
};
ZV_DESCRIBE_STRUCT(PeriodeQuery, tgl_awal, tgl_akhir)

// One expense account's debits less credits in the period.
struct RincianBebanRow {
  std::string kode_akun;
  std::string nama_akun;
  db::Angka total_beban;
};
ZV_DESCRIBE_STRUCT(RincianBebanRow, kode_akun, nama_akun, total_beban)

struct LabaRugiResponse {
  std::string periode_awal;
  std::string periode_akhir;
  double total_pendapatan = 0;
  double total_hpp = 0;
  double laba_kotor = 0;
  double total_beban_operasional = 0;
  double laba_bersih = 0;
  std::vector<RincianBebanRow> rincian_beban;  // largest first
};
ZV_DESCRIBE_STRUCT(LabaRugiResponse, periode_awal, periode_akhir, total_pendapatan, total_hpp, laba_kotor,
                   total_beban_operasional, laba_bersih, rincian_beban)

// An active balance-sheet account with the sums of every line ever posted to it.
struct SaldoAkunNeraca {
  std::string kode_akun;
  std::string nama_akun;
  std::string kategori_akun;
  std::string posisi_normal;
  std::optional<std::string> parent_kode;
  std::int8_t is_header = 0;
  db::Angka total_debet;
  db::Angka total_kredit;
};
ZV_DESCRIBE_STRUCT(SaldoAkunNeraca, kode_akun, nama_akun, kategori_akun, posisi_normal, parent_kode, is_header,
                   total_debet, total_kredit)

// One row of the balance sheet: the balance on the account's normal side.
struct NeracaRow {
  std::string kode_akun;
  std::string nama_akun;
  std::string kategori_akun;
  std::string posisi_normal;
  std::optional<std::string> parent_kode;
  bool is_header = false;
  double saldo = 0;
};
ZV_DESCRIBE_STRUCT(NeracaRow, kode_akun, nama_akun, kategori_akun, posisi_normal, parent_kode, is_header, saldo)

}  // namespace zenvaro::model

// Goods receipts: the invoice's figures as the service computes them, the rows the
// posting writes, its answer and the receipt history. The request records stand with the
// other procurement records (model/pengadaan.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/columns.hpp"
#include "model/pengadaan.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

// Fixed accounts of a receipt's entry; the account mapping is not read.
inline constexpr std::string_view kAkunPersediaan = "114010";
inline constexpr std::string_view kAkunPpnMasukan = "115010";
inline constexpr std::string_view kAkunHutangUsaha = "211010";
inline constexpr std::string_view kAkunKasLaci = "111010";

inline constexpr double kMarginBawaanPenerimaan = 25.0;

// The invoice's totals, each in cents and each derived from rounded parts: bruto is the
// sum of the lines' subtotals, dpp = max(0, bruto - diskon), netto = dpp + ppn.
struct TotalPenerimaan {
  double total_bruto = 0;
  double diskon_nominal = 0;
  double dpp_nominal = 0;
  double ppn_persen = 0;
  double ppn_nominal = 0;
  double total_netto = 0;
};

// One invoice line's figures: the base units received (bonus included) to four
// decimals, the subtotal in cents, and from those the cost and sale price of one base
// unit.
struct AngkaBarisPenerimaan {
  double subtotal = 0;
  double total_satuan_dasar = 0;
  double harga_beli_satuan_dasar = 0;
  double margin_persen = kMarginBawaanPenerimaan;
  double harga_jual_satuan_dasar = 0;
};

// The header as written; texts as the service prepared them.
struct PenerimaanBaru {
  std::string_view nomor_penerimaan;
  std::string_view nomor_faktur_supplier;
  std::optional<std::string_view> nomor_sp;
  std::string_view id_supplier;
  std::string_view tanggal_faktur;
  std::string_view tanggal_jatuh_tempo;
  TotalPenerimaan total;
  std::string_view status_pembayaran;
  std::string_view jenis_pembayaran;
  std::optional<std::string_view> kode_akun_kas;
  std::string_view id_pengguna;
  std::optional<std::string_view> catatan;
};

// One line as written.
struct DetailPenerimaanBaru {
  std::string_view nomor_penerimaan;
  std::string_view id_obat;
  std::int32_t id_satuan = 0;
  double jumlah_beli = 0;
  double jumlah_bonus = 0;
  std::int32_t faktor_kali = 0;
  double total_satuan_dasar = 0;
  double harga_beli = 0;
  double diskon_persen = 0;
  double subtotal = 0;
  std::string_view nomor_batch;
  std::string_view tanggal_kadaluarsa;
};

// A line of the cited order that names the received drug, as the fulfilment reads it.
struct BarisSpPenerimaan {
  std::int64_t id_detail = 0;
  std::string id_obat;
  std::int32_t id_satuan = 0;
};
ZV_DESCRIBE_STRUCT(BarisSpPenerimaan, id_detail, id_obat, id_satuan)

// A unit of the drug, as the repricing reads it.
struct FaktorSatuanRow {
  std::int32_t id_satuan = 0;
  std::int32_t faktor_kali = 0;
};
ZV_DESCRIBE_STRUCT(FaktorSatuanRow, id_satuan, faktor_kali)

struct SimpanPenerimaanResponse {
  std::string nomor_penerimaan;
  std::string_view pesan;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(SimpanPenerimaanResponse, nomor_penerimaan, pesan, success)

// One receipt of the history.
struct RiwayatPenerimaanRow {
  std::string nomor_penerimaan;
  std::string nomor_faktur_supplier;
  std::string nama_supplier;
  std::string tanggal_faktur;       // "%Y-%m-%d"
  std::string tanggal_jatuh_tempo;  // "%Y-%m-%d"
  db::Angka total_netto;
  std::string status_pembayaran;
  std::string jenis_pembayaran;
};
ZV_DESCRIBE_STRUCT(RiwayatPenerimaanRow, nomor_penerimaan, nomor_faktur_supplier, nama_supplier, tanggal_faktur,
                   tanggal_jatuh_tempo, total_netto, status_pembayaran, jenis_pembayaran)

}  // namespace zenvaro::model

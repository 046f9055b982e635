// Payables: the open payables and the payments of a receipt as listed, the receipt as a
// payment locks it, the payment as written, and the payment's answer. The request stands
// with the other procurement records (model/pengadaan.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/columns.hpp"
#include "model/pengadaan.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

// The prefix of a payment's number.
inline constexpr std::string_view kAwalanBayarHutang = "BYR-HUT-";

// One receipt on credit with something left to pay.
struct HutangRow {
  std::string nomor_penerimaan;
  std::string nomor_faktur_supplier;
  std::string nama_supplier;
  std::string tanggal_faktur;       // "%Y-%m-%d"
  std::string tanggal_jatuh_tempo;  // "%Y-%m-%d"
  db::Angka total_netto;
  db::Angka sudah_bayar;
  db::Angka sisa_hutang;
  std::int64_t sisa_hari = 0;  // from the database's date to the due date
  std::string status_pembayaran;
};
ZV_DESCRIBE_STRUCT(HutangRow, nomor_penerimaan, nomor_faktur_supplier, nama_supplier, tanggal_faktur,
                   tanggal_jatuh_tempo, total_netto, sudah_bayar, sisa_hutang, sisa_hari, status_pembayaran)

// One payment of a receipt, with its account's and user's names.
struct RiwayatBayarHutangRow {
  std::string nomor_bayar;
  std::string nomor_penerimaan;
  std::string tanggal_bayar;  // "%Y-%m-%d"
  std::string jam_bayar;      // "%H:%i:%s"
  db::Angka nominal_bayar;
  std::string kode_akun_kas;
  std::optional<std::string> nama_akun_kas;
  std::optional<std::string> nama_petugas;
  std::optional<std::string> catatan;
};
ZV_DESCRIBE_STRUCT(RiwayatBayarHutangRow, nomor_bayar, nomor_penerimaan, tanggal_bayar, jam_bayar, nominal_bayar,
                   kode_akun_kas, nama_akun_kas, nama_petugas, catatan)

// The receipt as a payment reads it under its row lock; the number as stored.
struct PenerimaanHutangTerkunci {
  std::string nomor_penerimaan;
  std::string nomor_faktur_supplier;
  db::Angka total_netto;
  std::string status_pembayaran;
};
ZV_DESCRIBE_STRUCT(PenerimaanHutangTerkunci, nomor_penerimaan, nomor_faktur_supplier, total_netto,
                   status_pembayaran)

// A payment row as written.
struct PembayaranHutangBaru {
  std::string_view nomor_bayar;
  std::string_view nomor_penerimaan;
  double nominal_bayar = 0;
  std::string_view kode_akun_kas;
  std::string_view id_pengguna;
  std::optional<std::string_view> catatan;
};

struct BayarHutangResponse {
  std::string nomor_bayar;
  std::string_view pesan;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(BayarHutangResponse, nomor_bayar, pesan, success)

}  // namespace zenvaro::model

// Sales returns: the request, the sale as the return reads it, the money of a return,
// the write records and the answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/columns.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

// One returned line; the factor and the price are replaced by the sold line's.
struct ItemReturRequest {
  std::string id_obat;
  std::int32_t id_satuan = 0;
  std::int32_t id_batch = 0;
  std::int32_t jumlah = 0;
  std::int32_t faktor_kali = 0;
  double harga_satuan = 0;
};
ZV_DESCRIBE_STRUCT(ItemReturRequest, id_obat, id_satuan, id_batch, jumlah, faktor_kali, harga_satuan)

// Body of POST /api/pos/retur.
struct ReturPenjualanRequest {
  std::string nomor_nota;
  std::optional<std::string> id_pelanggan;
  std::optional<std::int64_t> id_sesi;
  std::string metode_pengembalian;
  std::string alasan;
  std::vector<ItemReturRequest> items;
};
ZV_DESCRIBE_STRUCT(ReturPenjualanRequest, nomor_nota, id_pelanggan, id_sesi, metode_pengembalian, alasan, items)

struct ReturPenjualanResponse {
  bool success = true;
  std::string pesan;
  std::string nomor_retur;
};
ZV_DESCRIBE_STRUCT(ReturPenjualanResponse, success, pesan, nomor_retur)

// The sale's header as a return reads it (a NULL status reads "lunas"), with its number
// as stored.
struct HeaderNotaReturRow {
  std::string nomor_nota;
  std::string status_pembayaran;
  db::Angka total_bruto;
  db::Angka pembulatan;
};
ZV_DESCRIBE_STRUCT(HeaderNotaReturRow, nomor_nota, status_pembayaran, total_bruto, pembulatan)

// A sold line with what the nota's returns took of its drug and batch.
struct DetailNotaReturRow {
  std::optional<std::string> id_obat;
  std::optional<std::int32_t> id_batch;
  db::Angka jumlah_asli;
  db::Angka jumlah_diretur;
  std::optional<std::int32_t> faktor_kali;
  db::Angka harga_satuan;
};
ZV_DESCRIBE_STRUCT(DetailNotaReturRow, id_obat, id_batch, jumlah_asli, jumlah_diretur, faktor_kali, harga_satuan)

// The money of a return: the rounding share (halves away from zero, never below
// -total_retur) and the refund (total_retur plus the share).
struct UangRetur {
  double total_retur = 0;
  double bagian_pembulatan = 0;
  double pengembalian = 0;
};

// The header row; the request's texts are stored as sent, the sale's number as stored,
// the rounding share with the total (the refund is their sum).
struct ReturBaru {
  const ReturPenjualanRequest& req;
  std::string_view nomor_retur_jual;
  std::string_view nomor_nota;
  std::optional<std::string_view> id_pelanggan;  // as stored once the customer was locked
  std::optional<std::int64_t> id_sesi;
  const UangRetur& uang;
  std::string_view id_pengguna;
};

// One return line: the item with the sold line's factor and price, its drug as stored.
struct DetailReturBaru {
  std::string_view nomor_retur_jual;
  std::string_view id_obat;
  std::int32_t id_satuan = 0;
  std::int32_t id_batch = 0;
  std::int32_t jumlah = 0;
  std::int32_t faktor_kali = 0;
  double jumlah_satuan_dasar = 0;
  double harga_satuan = 0;
  double subtotal = 0;
};

}  // namespace zenvaro::model

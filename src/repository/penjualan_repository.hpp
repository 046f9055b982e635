// SQL of the sale: the open cashier session, the customer's credit, the sale's rows and
// the figures of the batches a cart may take.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/columns.hpp"
#include "db/database.hpp"
#include "model/nota_penjualan.hpp"
#include "service/penjualan_service.hpp"
#include "util/describe.hpp"

namespace zenvaro::repository {

// The newest open session of the terminal (untrimmed id), if any.
db::Result<std::optional<std::int64_t>> cari_sesi_kasir_aktif(db::Executor sql, std::string_view id_terminal);

struct PlafonPelangganRow {
  db::Angka plafon;
  db::Angka sisa;
};
ZV_DESCRIBE_STRUCT(PlafonPelangganRow, plafon, sisa)

// The customer's limit and outstanding receivable (NULL reads 0).
db::Result<std::optional<PlafonPelangganRow>> ambil_plafon_pelanggan(db::Executor sql, std::string_view id_pelanggan);
// The same, locked until the transaction ends.
db::Result<std::optional<PlafonPelangganRow>> ambil_plafon_pelanggan_untuk_diubah(db::Executor sql,
                                                                                 std::string_view id_pelanggan);
db::Result<void> tambah_piutang_pelanggan(db::Executor sql, double jumlah, std::string_view id_pelanggan);

// A batch as the sale reads it; a NULL cost reads 0.
struct BatchPenjualanRow {
  std::int32_t id_batch = 0;
  std::string id_obat;
  std::string status_batch;
  db::Angka sisa_stok;
  db::Angka hpp;
};
ZV_DESCRIBE_STRUCT(BatchPenjualanRow, id_batch, id_obat, status_batch, sisa_stok, hpp)

// The active batches with stock of the drugs, and the named batches whatever their
// state, earliest expiry first (then id_batch).
db::Result<std::vector<BatchPenjualanRow>> daftar_batch_penjualan(db::Executor sql, std::span<const std::string> id_obat,
                                                                  std::span<const std::int32_t> id_batch);
// The ids of the active batches with stock of the drugs (a plain read), ascending.
db::Result<std::vector<std::int32_t>> daftar_id_batch_tersedia(db::Executor sql, std::span<const std::string> id_obat);
// The batches of these ids, read with a lock (taken in id_batch order), earliest expiry
// first (then id_batch).
db::Result<std::vector<BatchPenjualanRow>> baca_batch_terkunci(db::Executor sql, std::span<const std::int32_t> id_batch);

// The header row: the request's own values, the figures computed from it, and the
// statement's constants (NOW(), biaya_admin_bank 0.00, status "selesai").
struct HeaderPenjualan {
  std::string_view nomor_nota;
  std::optional<std::int64_t> id_sesi;
  std::string_view id_jenis_harga;
  std::string_view jenis_penjualan;
  std::optional<std::string> tanggal_resep;
  std::optional<std::string> tanggal_jatuh_tempo;
  const service::TotalPenjualan& total;
  double total_hpp = 0;
  double nominal_kembali = 0;
  std::string_view id_pengguna;
  std::string_view status_pembayaran;
};
db::Result<void> simpan_header_penjualan(db::Executor sql, const service::SimpanPenjualanRequest& req,
                                         const HeaderPenjualan& h);

// One detail row: the line's share of one batch.
db::Result<void> simpan_detail_penjualan(db::Executor sql, std::string_view nomor_nota,
                                         const service::CartItemRequest& item, const service::AlokasiBatch& a);

// The sale with its returns summed and its lines (those whose drug, unit and batch
// rows still exist); nothing when no sale has the number.
db::Result<std::optional<model::NotaPenjualanResponse>> ambil_nota_penjualan(db::Executor sql, std::string_view nomor_nota);

}  // namespace zenvaro::repository

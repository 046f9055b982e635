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

// The 33 values of the header row (the statement adds NOW(), 0.00 and "selesai").
struct HeaderPenjualan {
  std::string nomor_nota;
  std::optional<std::int64_t> id_sesi;
  std::optional<std::string> id_pelanggan;
  std::string id_jenis_harga;
  std::string jenis_penjualan;
  std::optional<std::string> nama_pasien;
  std::optional<std::string> nama_dokter;
  std::optional<std::string> nomor_resep;
  std::optional<std::string> tanggal_resep;
  std::optional<std::string> sip_dokter;
  std::optional<std::string> alamat_pasien;
  std::optional<std::string> nik_pasien;
  std::optional<std::string> foto_resep_url;
  std::string metode_pembayaran;
  double nominal_tunai = 0;
  double nominal_non_tunai = 0;
  std::optional<std::string> metode_non_tunai;
  std::optional<std::string> nomor_transaksi_bank;
  double total_bruto = 0;
  double diskon_nominal = 0;
  double biaya_resep_embalase = 0;
  std::string tipe_ppn;
  double dpp_nominal = 0;
  double ppn_nominal = 0;
  double pembulatan = 0;
  double total_netto = 0;
  double total_hpp = 0;
  double nominal_bayar = 0;
  double nominal_kembali = 0;
  std::string id_pengguna;
  std::optional<std::string> keterangan;
  std::string status_pembayaran;
  std::optional<std::string> tanggal_jatuh_tempo;
};
db::Result<void> simpan_header_penjualan(db::Executor sql, const HeaderPenjualan& h);

// One detail row: one line's share of one batch.
struct DetailPenjualan {
  std::string_view nomor_nota;
  const std::optional<std::string>& id_racikan;
  const std::optional<std::string>& nama_racikan;
  std::optional<std::int32_t> jumlah_bungkus;
  double biaya_jasa_racik = 0;
  std::string_view id_obat;
  std::int32_t id_satuan = 0;
  std::int32_t id_batch = 0;
  double jumlah = 0;
  std::int32_t faktor_kali = 0;
  double jumlah_satuan_dasar = 0;
  double harga_satuan = 0;
  double diskon_persen = 0;
  double subtotal = 0;
  double hpp_satuan_dasar = 0;
  double total_hpp = 0;
  const std::optional<std::string>& aturan_pakai;
};
db::Result<void> simpan_detail_penjualan(db::Executor sql, const DetailPenjualan& d);

}  // namespace zenvaro::repository

// The sale at the counter: its request, the catalogue query, what the sale computes and
// stores (allocations, totals, payment, the header's write record) and its answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/describe.hpp"

namespace zenvaro::model {

// One cart line.
struct CartItemRequest {
  std::string id_obat;
  std::int32_t id_satuan = 0;
  std::optional<std::int32_t> id_batch;
  double jumlah = 0;
  double harga_satuan = 0;
  std::optional<double> diskon_persen;
  std::optional<std::string> aturan_pakai;
  std::optional<std::string> id_racikan;
  std::optional<std::string> nama_racikan;
  std::optional<std::int32_t> jumlah_bungkus;
  std::optional<double> biaya_jasa_racik;
};
ZV_DESCRIBE_STRUCT(CartItemRequest, id_obat, id_satuan, id_batch, jumlah, harga_satuan, diskon_persen, aturan_pakai,
                   id_racikan, nama_racikan, jumlah_bungkus, biaya_jasa_racik)

// Body of POST /api/pos/penjualan.
struct SimpanPenjualanRequest {
  std::optional<std::int64_t> id_sesi;
  std::optional<std::string> id_pelanggan;
  std::optional<std::string> id_jenis_harga;
  std::optional<std::string> jenis_penjualan;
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
  double diskon_nominal = 0;
  double biaya_resep_embalase = 0;
  std::optional<std::string> tipe_ppn;
  std::optional<double> dpp_nominal;  // read, not used
  double ppn_nominal = 0;             // required, not used
  std::optional<double> pembulatan;
  double nominal_bayar = 0;
  std::optional<std::string> keterangan;
  std::optional<std::string> tanggal_jatuh_tempo;
  std::vector<CartItemRequest> items;
};
ZV_DESCRIBE_STRUCT(SimpanPenjualanRequest, id_sesi, id_pelanggan, id_jenis_harga, jenis_penjualan, nama_pasien,
                   nama_dokter, nomor_resep, tanggal_resep, sip_dokter, alamat_pasien, nik_pasien, foto_resep_url,
                   metode_pembayaran, nominal_tunai, nominal_non_tunai, metode_non_tunai, nomor_transaksi_bank,
                   diskon_nominal, biaya_resep_embalase, tipe_ppn, dpp_nominal, ppn_nominal, pembulatan, nominal_bayar,
                   keterangan, tanggal_jatuh_tempo, items)

struct SimpanPenjualanResponse {
  bool success = true;
  std::string nomor_nota;
  double total_netto = 0;
  double nominal_kembali = 0;
  std::string pesan;
};
ZV_DESCRIBE_STRUCT(SimpanPenjualanResponse, success, nomor_nota, total_netto, nominal_kembali, pesan)

// Query of GET /api/pos/katalog.
struct KatalogQuery {
  std::optional<std::string> q;
  std::optional<std::int32_t> kategori_id;
  std::optional<std::int32_t> indikasi_id;
};
ZV_DESCRIBE_STRUCT(KatalogQuery, q, kategori_id, indikasi_id)

// One line's share taken from one batch; one detail row.
struct AlokasiBatch {
  std::size_t baris = 0;  // index of the cart line
  std::string id_obat;    // the line's drug as stored
  double jumlah = 0;      // in the line's unit
  double jumlah_satuan_dasar = 0;
  double subtotal = 0;
  double hpp_satuan_dasar = 0;
  double total_hpp = 0;
  std::int32_t id_batch = 0;
  std::int32_t faktor_kali = 0;
};

struct AlokasiPenjualan {
  std::vector<AlokasiBatch> alokasi;  // cart order, then the order batches were taken
  double total_bruto = 0;
  double total_hpp = 0;
};

// The totals of a sale, stored in its header under the same names.
struct TotalPenjualan {
  std::string tipe_ppn;  // "include", "exclude" or "non_ppn"
  double total_bruto = 0;
  double dpp_nominal = 0;
  double ppn_nominal = 0;
  double pembulatan = 0;
  double total_netto = 0;
};

// How total_netto is paid.
struct PembayaranPenjualan {
  double bagian_non_tunai = 0;
  double bagian_tunai = 0;
  double nominal_kembali = 0;
};

// The header row: the request's own values (its amounts in cents), the figures computed
// from it, and the statement's constants (NOW(), biaya_admin_bank 0.00, status "selesai").
struct PenjualanBaru {
  const SimpanPenjualanRequest& req;
  std::string_view nomor_nota;
  double nominal_tunai = 0;
  double nominal_non_tunai = 0;
  double nominal_bayar = 0;
  double diskon_nominal = 0;
  double biaya_resep_embalase = 0;
  std::optional<std::int64_t> id_sesi;
  std::optional<std::string_view> id_pelanggan;  // as stored once the customer was looked up
  std::string_view id_jenis_harga;
  std::string_view jenis_penjualan;
  std::optional<std::string> tanggal_resep;
  std::optional<std::string> tanggal_jatuh_tempo;
  const TotalPenjualan& total;
  double total_hpp = 0;
  double nominal_kembali = 0;
  std::string_view id_pengguna;
  std::string_view status_pembayaran;
};

}  // namespace zenvaro::model

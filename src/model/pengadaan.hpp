// Procurement: suppliers, purchase orders, goods receipts and payables; their requests,
// stored rows and answers, and the words their status and kind columns hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/columns.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

// surat_pesanan.status
inline constexpr std::string_view kSpDraf = "draf";          // written by nothing; still deletable
inline constexpr std::string_view kSpTerkirim = "terkirim";  // at creation
inline constexpr std::string_view kSpSebagian = "sebagian";  // a receipt left some line short
inline constexpr std::string_view kSpSelesai = "selesai";    // every line received, or closed

// surat_pesanan.jenis_sp: the regulatory kinds that have a number prefix of their own.
inline constexpr std::string_view kJenisSpNarkotika = "narkotika";
inline constexpr std::string_view kJenisSpPsikotropika = "psikotropika";
inline constexpr std::string_view kJenisSpOot = "oot";
inline constexpr std::string_view kJenisSpPrekursor = "prekursor";

// penerimaan.status_pembayaran and penerimaan.jenis_pembayaran
inline constexpr std::string_view kBayarBelumLunas = "belum_lunas";
inline constexpr std::string_view kBayarSebagian = "sebagian";
inline constexpr std::string_view kBayarLunas = "lunas";
inline constexpr std::string_view kJenisBayarHutang = "hutang";  // exactly this: bought on credit

// Suppliers ------------------------------------------------------------------------

// One supplier as listed.
struct SupplierRow {
  std::string id_supplier;
  std::string nama_supplier;
  std::optional<std::string> nomor_telepon;
  std::optional<std::string> alamat;
  std::optional<std::string> nama_sales;
  std::optional<std::string> telepon_sales;
  std::int32_t hari_jatuh_tempo = 0;
  std::optional<std::string> nomor_rekening_bank;
  std::int8_t status_aktif = 1;
};
ZV_DESCRIBE_STRUCT(SupplierRow, id_supplier, nama_supplier, nomor_telepon, alamat, nama_sales, telepon_sales,
                   hari_jatuh_tempo, nomor_rekening_bank, status_aktif)

struct TambahSupplierRequest {
  std::string id_supplier;
  std::string nama_supplier;
  std::optional<std::string> nomor_telepon;
  std::optional<std::string> alamat;
  std::optional<std::string> nama_sales;
  std::optional<std::string> telepon_sales;
  std::int32_t hari_jatuh_tempo = 0;
  std::optional<std::string> nomor_rekening_bank;
};
ZV_DESCRIBE_STRUCT(TambahSupplierRequest, id_supplier, nama_supplier, nomor_telepon, alamat, nama_sales,
                   telepon_sales, hari_jatuh_tempo, nomor_rekening_bank)

// The id comes from the path.
struct UpdateSupplierRequest {
  std::string nama_supplier;
  std::optional<std::string> nomor_telepon;
  std::optional<std::string> alamat;
  std::optional<std::string> nama_sales;
  std::optional<std::string> telepon_sales;
  std::int32_t hari_jatuh_tempo = 0;
  std::optional<std::string> nomor_rekening_bank;
};
ZV_DESCRIBE_STRUCT(UpdateSupplierRequest, nama_supplier, nomor_telepon, alamat, nama_sales, telepon_sales,
                   hari_jatuh_tempo, nomor_rekening_bank)

// Purchase orders ------------------------------------------------------------------

struct ItemSpPayload {
  std::string id_obat;
  std::int32_t id_satuan = 0;
  double jumlah = 0;  // in the unit
  std::optional<std::string> catatan;
};
ZV_DESCRIBE_STRUCT(ItemSpPayload, id_obat, id_satuan, jumlah, catatan)

struct BuatSpRequest {
  std::string id_supplier;
  std::string jenis_sp;
  std::optional<std::string> catatan;
  std::vector<ItemSpPayload> items;
};
ZV_DESCRIBE_STRUCT(BuatSpRequest, id_supplier, jenis_sp, catatan, items)

struct BuatSpResponse {
  std::string nomor_sp;
  std::string_view pesan;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(BuatSpResponse, nomor_sp, pesan, success)

// One order of the list.
struct SuratPesananRow {
  std::string nomor_sp;
  std::string tanggal_sp;  // "%Y-%m-%d"
  std::string id_supplier;
  std::string nama_supplier;
  std::string jenis_sp;
  std::string id_apoteker;
  std::string nama_apoteker;
  std::string status;
  std::optional<std::string> catatan;
  std::int64_t total_item = 0;
};
ZV_DESCRIBE_STRUCT(SuratPesananRow, nomor_sp, tanggal_sp, id_supplier, nama_supplier, jenis_sp, id_apoteker,
                   nama_apoteker, status, catatan, total_item)

// One line of an order, with its drug's and unit's names and the unit's current price.
struct DetailSpRow {
  std::int64_t id_detail = 0;
  std::string nomor_sp;
  std::string id_obat;
  std::string nama_obat;
  std::int32_t id_satuan = 0;
  std::string nama_satuan;
  std::int32_t faktor_kali = 0;
  db::Angka jumlah_pesan;
  db::Angka jumlah_diterima;
  db::Angka sisa_pesan;  // not floored at 0
  db::Angka harga_beli_terakhir;
  std::optional<std::string> catatan;
};
ZV_DESCRIBE_STRUCT(DetailSpRow, id_detail, nomor_sp, id_obat, nama_obat, id_satuan, nama_satuan, faktor_kali,
                   jumlah_pesan, jumlah_diterima, sisa_pesan, harga_beli_terakhir, catatan)

// One order with its lines; the header is read into it, the lines are added.
struct SuratPesananDetailResponse {
  std::string nomor_sp;
  std::string tanggal_sp;  // "%Y-%m-%d"
  std::string id_supplier;
  std::string nama_supplier;
  std::string jenis_sp;
  std::string id_apoteker;
  std::string nama_apoteker;
  std::string status;
  std::optional<std::string> catatan;
  std::vector<DetailSpRow> items;
};
ZV_DESCRIBE_STRUCT(SuratPesananDetailResponse, nomor_sp, tanggal_sp, id_supplier, nama_supplier, jenis_sp,
                   id_apoteker, nama_apoteker, status, catatan, items)

// An order's header as its writers read it under its row lock.
struct SuratPesananTerkunci {
  std::string nomor_sp;  // as stored
  std::string status;
};

// Goods receipts -------------------------------------------------------------------

// One invoice line. Texts and dates as sent; the dates are not parsed here.
struct ItemPenerimaanRequest {
  std::string id_obat;
  std::int32_t id_satuan = 0;
  double jumlah_beli = 0;
  double jumlah_bonus = 0;
  std::int32_t faktor_kali = 0;
  double harga_beli = 0;  // per package of the unit
  double diskon_persen = 0;
  std::string nomor_batch;
  std::string tanggal_kadaluarsa;
  std::optional<bool> update_harga_master;
  std::optional<double> margin_persen;
  std::optional<double> harga_jual_satuan;
};
ZV_DESCRIBE_STRUCT(ItemPenerimaanRequest, id_obat, id_satuan, jumlah_beli, jumlah_bonus, faktor_kali, harga_beli,
                   diskon_persen, nomor_batch, tanggal_kadaluarsa, update_harga_master, margin_persen,
                   harga_jual_satuan)

// A supplier's invoice with its lines.
struct SimpanPenerimaanRequest {
  std::string nomor_faktur_supplier;
  std::optional<std::string> nomor_sp;
  std::string id_supplier;
  std::string tanggal_faktur;
  std::string tanggal_jatuh_tempo;
  std::string jenis_pembayaran;
  std::optional<std::string> kode_akun_kas;
  double diskon_nominal = 0;
  double ppn_persen = 0;
  std::optional<std::string> catatan;
  std::vector<ItemPenerimaanRequest> items;
};
ZV_DESCRIBE_STRUCT(SimpanPenerimaanRequest, nomor_faktur_supplier, nomor_sp, id_supplier, tanggal_faktur,
                   tanggal_jatuh_tempo, jenis_pembayaran, kode_akun_kas, diskon_nominal, ppn_persen, catatan, items)

// Payables -------------------------------------------------------------------------

// A payment of a receipt bought on credit. Texts as sent; the service trims them.
struct BayarHutangRequest {
  std::string nomor_penerimaan;
  double nominal_bayar = 0;
  std::string kode_akun_kas;
  std::optional<std::string> catatan;
};
ZV_DESCRIBE_STRUCT(BayarHutangRequest, nomor_penerimaan, nominal_bayar, kode_akun_kas, catatan)

}  // namespace zenvaro::model

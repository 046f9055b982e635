// The drug master: the drug list's query and answer, the barcode answer, the bodies of
// drug creation and update with their unit list, and the write records behind them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/columns.hpp"
#include "model/batch_obat.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

// The drug list ---------------------------------------------------------------------

// Query of GET /api/inventori/obat.
struct ObatListQuery {
  std::optional<std::string> q;
  std::optional<std::int32_t> kategori_id;
  std::optional<std::int32_t> indikasi_id;
  std::optional<std::int8_t> status_aktif;
};
ZV_DESCRIBE_STRUCT(ObatListQuery, q, kategori_id, indikasi_id, status_aktif)

// Filters of the drug list's statement; `q` already trimmed and not empty when present.
struct FilterObat {
  std::optional<std::string_view> q;
  std::optional<std::int32_t> kategori_id;
  std::optional<std::int32_t> indikasi_id;
  std::optional<std::int8_t> status_aktif;
};

// A unit of a drug with its four tier prices (0 for a tier without a row), as read and
// as answered.
struct SatuanObatResponse {
  std::int32_t id_satuan = 0;
  std::string nama_satuan;
  std::int32_t faktor_kali = 1;
  db::Angka harga_beli;
  std::optional<std::string> barcode;
  db::Bendera apakah_satuan_beli;
  db::Bendera apakah_satuan_jual;
  db::Angka harga_umum;
  db::Angka harga_grosir;
  db::Angka harga_mitra;
  db::Angka harga_karyawan;
};
ZV_DESCRIBE_STRUCT(SatuanObatResponse, id_satuan, nama_satuan, faktor_kali, harga_beli, barcode, apakah_satuan_beli,
                   apakah_satuan_jual, harga_umum, harga_grosir, harga_mitra, harga_karyawan)

// A drug of the list: the drug statement's row, then its three lists.
struct ObatResponse {
  std::string id_obat;
  std::string nama_obat;
  std::optional<std::int32_t> id_kategori;
  std::optional<std::string> nama_kategori;
  std::optional<std::int32_t> id_golongan;
  std::optional<std::string> nama_golongan;
  std::string satuan_dasar;
  db::Angka stok_minimal;
  db::Angka stok_sekarang;  // from the batches, see daftar_obat
  db::Angka margin_jual_persen;
  std::optional<std::string> lokasi_rak;
  std::optional<std::string> kandungan_zat_aktif;
  std::optional<std::string> indikasi_singkat;
  std::optional<std::string> aturan_pakai_default;
  std::string kondisi_penyimpanan;
  db::Bendera status_aktif;
  std::vector<SatuanObatResponse> satuan_list;  // largest factor first
  std::vector<BatchObatResponse> batch_aktif;   // earliest expiry first
  std::vector<std::string> daftar_indikasi;     // by name
};
ZV_DESCRIBE_STRUCT(ObatResponse, id_obat, nama_obat, id_kategori, nama_kategori, id_golongan, nama_golongan,
                   satuan_dasar, stok_minimal, stok_sekarang, margin_jual_persen, lokasi_rak, kandungan_zat_aktif,
                   indikasi_singkat, aturan_pakai_default, kondisi_penyimpanan, status_aktif, satuan_list, batch_aktif,
                   daftar_indikasi)

// A row of one of a drug's lists, with the exact id of the drug it belongs to.
template <class T>
struct BarisObat {
  std::string id_obat;
  T isi;
};

// Answer of GET /api/inventori/barcode/:code.
struct BarcodeResponse {
  std::string id_obat;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(BarcodeResponse, id_obat, success)

// Creation and update ------------------------------------------------------------------

// One packaging unit of a drug as the front end sends it.
struct SatuanInputRequest {
  std::optional<std::int32_t> id_satuan;
  std::string nama_satuan;
  std::int32_t faktor_kali = 0;
  double harga_beli = 0;
  std::optional<std::string> barcode;
  json_in::Bawaan<bool, true> apakah_satuan_beli;
  json_in::Bawaan<bool, true> apakah_satuan_jual;
  double harga_umum = 0;
  std::optional<double> harga_grosir;
  std::optional<double> harga_mitra;
  std::optional<double> harga_karyawan;
};
ZV_DESCRIBE_STRUCT(SatuanInputRequest, id_satuan, nama_satuan, faktor_kali, harga_beli, barcode, apakah_satuan_beli,
                   apakah_satuan_jual, harga_umum, harga_grosir, harga_mitra, harga_karyawan)

struct TambahObatRequest {
  std::string id_obat;
  std::string nama_obat;
  std::optional<std::int32_t> id_kategori;
  std::optional<std::int32_t> id_golongan;
  std::string satuan_dasar;
  double stok_minimal = 0;
  std::optional<double> margin_jual_persen;
  std::optional<std::string> lokasi_rak;
  std::optional<std::string> kandungan_zat_aktif;
  std::optional<std::string> indikasi_singkat;
  std::optional<std::vector<std::int32_t>> id_indikasi_list;
  std::optional<std::string> aturan_pakai_default;
  std::optional<std::string> kondisi_penyimpanan;
  std::vector<SatuanInputRequest> satuan_list;
};
ZV_DESCRIBE_STRUCT(TambahObatRequest, id_obat, nama_obat, id_kategori, id_golongan, satuan_dasar, stok_minimal,
                   margin_jual_persen, lokasi_rak, kandungan_zat_aktif, indikasi_singkat, id_indikasi_list,
                   aturan_pakai_default, kondisi_penyimpanan, satuan_list)

struct UpdateObatRequest {
  std::string nama_obat;
  std::optional<std::int32_t> id_kategori;
  std::optional<std::int32_t> id_golongan;
  std::optional<std::string> satuan_dasar;
  std::optional<std::string> lokasi_rak;
  std::optional<std::string> kandungan_zat_aktif;
  std::optional<std::string> indikasi_singkat;
  std::optional<std::vector<std::int32_t>> id_indikasi_list;
  std::optional<double> stok_minimal;
  std::optional<double> margin_jual_persen;
  std::optional<std::string> aturan_pakai_default;
  std::optional<std::string> kondisi_penyimpanan;
  std::optional<std::int8_t> status_aktif;
  std::optional<std::int32_t> id_satuan_beli_default;
  std::optional<std::vector<SatuanInputRequest>> satuan_list;
};
ZV_DESCRIBE_STRUCT(UpdateObatRequest, nama_obat, id_kategori, id_golongan, satuan_dasar, lokasi_rak,
                   kandungan_zat_aktif, indikasi_singkat, id_indikasi_list, stok_minimal, margin_jual_persen,
                   aturan_pakai_default, kondisi_penyimpanan, status_aktif, id_satuan_beli_default, satuan_list)

// The new drug's row: stock 0.0 and status 1 come from the statement.
struct ObatBaru {
  std::string_view id_obat;
  std::string_view nama_obat;
  std::optional<std::int32_t> id_kategori;
  std::optional<std::int32_t> id_golongan;
  std::string_view satuan_dasar;
  double stok_minimal = 0;
  double margin_jual_persen = 0;
  std::optional<std::string_view> lokasi_rak;
  std::optional<std::string_view> kandungan_zat_aktif;
  std::optional<std::string_view> indikasi_singkat;
  std::optional<std::string_view> aturan_pakai_default;
  std::string_view kondisi_penyimpanan;
};

// The update of a drug's row: an absent field keeps its column, except the four texts
// that an absent value empties (lokasi_rak, kandungan_zat_aktif, indikasi_singkat,
// aturan_pakai_default).
struct PerubahanObat {
  std::string_view nama_obat;  // trimmed
  std::optional<std::int32_t> id_kategori;
  std::optional<std::int32_t> id_golongan;
  std::optional<std::string_view> satuan_dasar;
  std::optional<std::string_view> lokasi_rak;
  std::optional<std::string_view> kandungan_zat_aktif;
  std::optional<std::string_view> indikasi_singkat;
  std::optional<double> stok_minimal;
  std::optional<double> margin_jual_persen;
  std::optional<std::string_view> aturan_pakai_default;
  std::optional<std::string_view> kondisi_penyimpanan;
  std::optional<std::int8_t> status_aktif;
  std::optional<std::int32_t> id_satuan_beli_default;
};

// The columns of a unit that creation and update write.
struct SatuanTulis {
  std::string_view nama_satuan;
  std::int32_t faktor_kali = 0;
  double harga_beli = 0;
  std::optional<std::string_view> barcode;
  bool apakah_satuan_beli = false;
  bool apakah_satuan_jual = false;
};

// A stored unit of a drug with its name as the database's UPPER gives it.
struct SatuanTersimpan {
  std::int32_t id_satuan = 0;
  std::string nama_upper;
};
ZV_DESCRIBE_STRUCT(SatuanTersimpan, id_satuan, nama_upper)

}  // namespace zenvaro::model

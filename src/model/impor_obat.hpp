// The drug master import from spreadsheet rows: the row and the two request bodies, the
// preview's and the execution's answers, the picture of the database that both judge
// against, and the write records of the execution.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/obat.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

// Requests ------------------------------------------------------------------------

// One spreadsheet row as the front end sends it. Texts are kept exactly as sent; an
// absent key and null both leave an optional field empty, "" is a text.
struct ItemImportObatRaw {
  std::optional<std::string> kode_obat;
  std::string nama_obat;
  std::optional<std::string> kategori;
  std::optional<std::string> golongan_bpom;
  std::string satuan_dasar;
  double harga_beli_dasar = 0;
  std::optional<double> margin_persen;
  double harga_jual_umum = 0;
  std::optional<double> harga_jual_grosir;
  std::optional<double> harga_jual_mitra;
  std::optional<double> harga_jual_karyawan;
  std::optional<std::string> barcode_dasar;
  std::optional<std::string> satuan_besar;
  std::optional<std::int32_t> faktor_kali_besar;
  std::optional<double> harga_jual_box_umum;
  std::optional<std::string> barcode_besar;
  std::optional<std::string> lokasi_rak;
  std::optional<double> stok_minimal;
  std::optional<std::string> kandungan_zat_aktif;
  std::optional<std::string> indikasi_singkat;
  std::optional<std::string> aturan_pakai_default;
};
ZV_DESCRIBE_STRUCT(ItemImportObatRaw, kode_obat, nama_obat, kategori, golongan_bpom, satuan_dasar, harga_beli_dasar,
                   margin_persen, harga_jual_umum, harga_jual_grosir, harga_jual_mitra, harga_jual_karyawan,
                   barcode_dasar, satuan_besar, faktor_kali_besar, harga_jual_box_umum, barcode_besar, lokasi_rak,
                   stok_minimal, kandungan_zat_aktif, indikasi_singkat, aturan_pakai_default)

// Bodies of POST /api/inventori/import/preview and /api/inventori/import/eksekusi.
struct PreviewImportRequest {
  std::vector<ItemImportObatRaw> items;
};
ZV_DESCRIBE_STRUCT(PreviewImportRequest, items)

struct EksekusiImportRequest {
  std::vector<ItemImportObatRaw> items;
};
ZV_DESCRIBE_STRUCT(EksekusiImportRequest, items)

// Answers -------------------------------------------------------------------------

inline constexpr std::string_view kStatusError = "error";
inline constexpr std::string_view kStatusWarning = "warning";
inline constexpr std::string_view kStatusValid = "valid";

// The preview's verdict on one row; `data` is the row as completed.
struct PreviewImportItemResponse {
  std::int64_t no_baris = 0;
  std::string status;
  std::vector<std::string> pesan;
  ItemImportObatRaw data;
  std::optional<std::int32_t> id_kategori_terpetakan;
  std::optional<std::int32_t> id_golongan_terpetakan;
};
ZV_DESCRIBE_STRUCT(PreviewImportItemResponse, no_baris, status, pesan, data, id_kategori_terpetakan,
                   id_golongan_terpetakan)

struct PreviewImportResponse {
  std::int64_t total_baris = 0;
  std::int64_t total_valid = 0;
  std::int64_t total_peringatan = 0;
  std::int64_t total_error = 0;
  std::vector<PreviewImportItemResponse> items;
};
ZV_DESCRIBE_STRUCT(PreviewImportResponse, total_baris, total_valid, total_peringatan, total_error, items)

struct EksekusiImportResponse {
  std::int64_t total_berhasil = 0;
  std::int64_t total_dilewati = 0;
  std::vector<std::string> daftar_id_obat;
};
ZV_DESCRIBE_STRUCT(EksekusiImportResponse, total_berhasil, total_dilewati, daftar_id_obat)

// The execution route's answer.
struct EksekusiImportJawaban {
  EksekusiImportResponse data;
  std::string pesan;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(EksekusiImportJawaban, data, pesan, success)

// What both judge against ------------------------------------------------------------

// What the drug master holds: ids and names trimmed and in lower case, barcodes trimmed
// with their case kept; blank barcodes left out.
struct KunciObatTerdaftar {
  std::unordered_set<std::string> id;
  std::unordered_set<std::string> nama;
  std::unordered_set<std::string> barcode;
};

// Every row's drug code (the trimmed code as given, or a generated one; empty when none
// could be generated) and the code errors by row position.
struct KodeObatImpor {
  std::vector<std::string> kode;
  std::vector<std::pair<std::size_t, std::string>> galat;
};

// A category or class with the forms the matchers compare, computed once.
struct EntriCocok {
  std::int32_t id = 0;
  std::string bentuk;        // the normal form of the name
  std::string huruf_kecil;   // the name in lower case
};

// Writing ---------------------------------------------------------------------------

inline constexpr std::array<std::string_view, 4> kTingkatHargaImpor{"UMUM", "GROSIR", "MITRA", "KARYAWAN"};

// A unit of a drug to import: its columns and its four tier prices in the order above.
struct SatuanImpor {
  SatuanTulis satuan;
  std::array<double, 4> harga{};
};

// A drug to import with its base unit and, when it has one, its outer unit (the
// purchase unit then). Texts are views into the request's rows and the resolved codes.
struct ObatImpor {
  ObatBaru obat;
  SatuanImpor dasar;
  std::optional<SatuanImpor> besar;
};

// A unit row of a multi-row insert.
struct SatuanBaru {
  std::string_view id_obat;
  SatuanTulis satuan;
};

// A price row of a multi-row insert.
struct HargaSatuanBaru {
  std::int32_t id_satuan = 0;
  std::string_view tingkat;
  double harga = 0;
};

// A unit just written, read back.
struct SatuanBaruTersimpan {
  std::int32_t id_satuan = 0;
  std::string id_obat;
};
ZV_DESCRIBE_STRUCT(SatuanBaruTersimpan, id_satuan, id_obat)

}  // namespace zenvaro::model

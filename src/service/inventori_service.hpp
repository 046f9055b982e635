// Drug master rules: creation, update with its unit list, deactivation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "service/hasil.hpp"
#include "util/describe.hpp"

namespace zenvaro::service {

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

// The unit-list rules; the first broken rule's message.
Hasil<void> cek_daftar_satuan(const std::vector<SatuanInputRequest>& list);

// The drug with its links, units and four tier prices per unit, in one transaction.
Hasil<void> tambah_obat(const db::Pool& pool, const TambahObatRequest& req);

// The drug named by `id_obat` (as received) with its links and, when given, its unit list
// reconciled, in one transaction. Not found when no drug has the id.
Hasil<void> update_obat(const db::Pool& pool, std::string_view id_obat, const UpdateObatRequest& req);

// status_aktif 0 or 1 for the trimmed id; not found when no drug has it.
Hasil<void> nonaktifkan_obat(const db::Pool& pool, std::string_view id_obat);
Hasil<void> aktifkan_obat(const db::Pool& pool, std::string_view id_obat);

}  // namespace zenvaro::service

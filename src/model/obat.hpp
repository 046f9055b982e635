// A drug as answered by the drug list and the sales catalogue: the drug with its
// packaging units and tier prices, its active batches and its active indication names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/batch_obat.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

struct SatuanObatResponse {
  std::int32_t id_satuan = 0;
  std::string nama_satuan;
  std::int32_t faktor_kali = 1;
  double harga_beli = 0;
  std::optional<std::string> barcode;
  bool apakah_satuan_beli = true;
  bool apakah_satuan_jual = true;
  double harga_umum = 0;
  double harga_grosir = 0;
  double harga_mitra = 0;
  double harga_karyawan = 0;
};
ZV_DESCRIBE_STRUCT(SatuanObatResponse, id_satuan, nama_satuan, faktor_kali, harga_beli, barcode, apakah_satuan_beli,
                   apakah_satuan_jual, harga_umum, harga_grosir, harga_mitra, harga_karyawan)

struct ObatResponse {
  std::string id_obat;
  std::string nama_obat;
  std::optional<std::int32_t> id_kategori;
  std::optional<std::string> nama_kategori;
  std::optional<std::int32_t> id_golongan;
  std::optional<std::string> nama_golongan;
  std::string satuan_dasar;
  double stok_minimal = 0;
  double stok_sekarang = 0;  // from the batches, see daftar_obat
  double margin_jual_persen = 0;
  std::optional<std::string> lokasi_rak;
  std::optional<std::string> kandungan_zat_aktif;
  std::optional<std::string> indikasi_singkat;
  std::optional<std::string> aturan_pakai_default;
  std::string kondisi_penyimpanan;
  bool status_aktif = true;
  std::vector<SatuanObatResponse> satuan_list;     // largest factor first
  std::vector<BatchObatResponse> batch_aktif;      // earliest expiry first
  std::vector<std::string> daftar_indikasi;        // by name
};
ZV_DESCRIBE_STRUCT(ObatResponse, id_obat, nama_obat, id_kategori, nama_kategori, id_golongan, nama_golongan,
                   satuan_dasar, stok_minimal, stok_sekarang, margin_jual_persen, lokasi_rak, kandungan_zat_aktif,
                   indikasi_singkat, aturan_pakai_default, kondisi_penyimpanan, status_aktif, satuan_list, batch_aktif,
                   daftar_indikasi)

}  // namespace zenvaro::model

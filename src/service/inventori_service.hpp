// Rules of the drug master: the drug list, the barcode look-up and the vocabularies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/obat.hpp"
#include "repository/obat_repository.hpp"
#include "service/hasil.hpp"
#include "util/describe.hpp"

namespace zenvaro::service {

// Query of GET /api/inventori/obat.
struct ObatListQuery {
  std::optional<std::string> q;
  std::optional<std::int32_t> kategori_id;
  std::optional<std::int32_t> indikasi_id;
  std::optional<std::int8_t> status_aktif;
};
ZV_DESCRIBE_STRUCT(ObatListQuery, q, kategori_id, indikasi_id, status_aktif)

// Up to 1000 whole drugs by name. `q` is trimmed; blank counts as absent. All four
// statements read one snapshot, so the stock figure and the batches agree.
Hasil<std::vector<model::ObatResponse>> daftar_obat(const db::Pool& pool, std::optional<std::string_view> q,
                                                    std::optional<std::int32_t> kategori_id,
                                                    std::optional<std::int32_t> indikasi_id,
                                                    std::optional<std::int8_t> status_aktif);

// The drug of the unit carrying `code` exactly as given; not found otherwise.
Hasil<std::string> cari_id_obat_dari_barcode(const db::Pool& pool, std::string_view code);

struct TambahGolonganRequest {
  std::string nama_golongan;
};
ZV_DESCRIBE_STRUCT(TambahGolonganRequest, nama_golongan)

struct TambahKategoriRequest {
  std::string nama_kategori;
  std::optional<std::string> keterangan;
};
ZV_DESCRIBE_STRUCT(TambahKategoriRequest, nama_kategori, keterangan)

struct TambahMasterSatuanRequest {
  std::string nama_satuan;
  std::optional<std::string> keterangan;
};
ZV_DESCRIBE_STRUCT(TambahMasterSatuanRequest, nama_satuan, keterangan)

struct UpdateMasterSatuanRequest {
  std::string nama_satuan;
  std::optional<std::string> keterangan;
  std::optional<std::int8_t> status_aktif;
};
ZV_DESCRIBE_STRUCT(UpdateMasterSatuanRequest, nama_satuan, keterangan, status_aktif)

struct TambahIndikasiRequest {
  std::string nama_indikasi;
  std::optional<std::string> kategori_keluhan;
  std::optional<std::string> deskripsi;
};
ZV_DESCRIBE_STRUCT(TambahIndikasiRequest, nama_indikasi, kategori_keluhan, deskripsi)

Hasil<std::vector<repository::GolonganObatRow>> daftar_golongan_obat(const db::Pool& pool);
// The new id_golongan; the name trimmed, refused when blank.
Hasil<std::int64_t> tambah_golongan_obat(const db::Pool& pool, const TambahGolonganRequest& req);

Hasil<std::vector<repository::KategoriObatRow>> daftar_kategori_obat(const db::Pool& pool);
// The new id_kategori; the name trimmed, refused when blank; keterangan as given.
Hasil<std::int64_t> tambah_kategori_obat(const db::Pool& pool, const TambahKategoriRequest& req);

Hasil<std::vector<repository::MasterSatuanRow>> daftar_master_satuan(const db::Pool& pool);
Hasil<std::int32_t> tambah_master_satuan(const db::Pool& pool, const TambahMasterSatuanRequest& req);
Hasil<void> update_master_satuan(const db::Pool& pool, std::int32_t id, const UpdateMasterSatuanRequest& req);
Hasil<void> nonaktifkan_master_satuan(const db::Pool& pool, std::int32_t id);

Hasil<std::vector<repository::MasterIndikasiRow>> daftar_master_indikasi(const db::Pool& pool);
// The row that stands for the name: added, re-activated or found active.
Hasil<repository::MasterIndikasiRow> tambah_master_indikasi(const db::Pool& pool, const TambahIndikasiRequest& req);

// Drug creation, update, deactivation and reactivation.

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

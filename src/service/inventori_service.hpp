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

}  // namespace zenvaro::service

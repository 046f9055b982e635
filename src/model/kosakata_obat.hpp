// The vocabularies of the drug master: drug classes, drug categories, unit names and
// indications, with the bodies and answers of their routes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/describe.hpp"

namespace zenvaro::model {

// Classes --------------------------------------------------------------------------

struct GolonganObatRow {
  std::int32_t id_golongan = 0;
  std::string nama_golongan;
};
// The field list is kept by hand beside the struct: a field added above is not part of it until it
// is named here too.
ZV_DESCRIBE_STRUCT(GolonganObatRow, id_golongan, nama_golongan)

struct TambahGolonganRequest {
  std::string nama_golongan;
};
ZV_DESCRIBE_STRUCT(TambahGolonganRequest, nama_golongan)

struct GolonganBaruResponse {
  // Wider than the 32-bit id_golongan of GolonganObatRow, so moving the value into a row narrows
  // it.
  std::int64_t id_golongan = 0;
  std::string pesan;
  // Starts true, so an answer built for a refusal has to set it to false explicitly.
  bool success = true;
};
ZV_DESCRIBE_STRUCT(GolonganBaruResponse, id_golongan, pesan, success)

// Categories -----------------------------------------------------------------------

struct KategoriObatRow {
  std::int32_t id_kategori = 0;
  std::string nama_kategori;
  // An empty optional and "" are different values here; code that shows the text has to handle
  // both.
  std::optional<std::string> keterangan;
};
ZV_DESCRIBE_STRUCT(KategoriObatRow, id_kategori, nama_kategori, keterangan)

struct TambahKategoriRequest {
  std::string nama_kategori;
  std::optional<std::string> keterangan;
};
ZV_DESCRIBE_STRUCT(TambahKategoriRequest, nama_kategori, keterangan)

struct KategoriBaruResponse {
  std::int64_t id_kategori = 0;
  std::string pesan;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(KategoriBaruResponse, id_kategori, pesan, success)

// Unit names -----------------------------------------------------------------------

struct MasterSatuanRow {
  std::int32_t id_master_satuan = 0;
  std::string nama_satuan;
  std::optional<std::string> keterangan;
  // A number rather than a bool. Streaming a std::int8_t prints a character on common platforms,
  // so widen it to int before logging it.
  std::int8_t status_aktif = 1;
};
ZV_DESCRIBE_STRUCT(MasterSatuanRow, id_master_satuan, nama_satuan, keterangan, status_aktif)

struct TambahMasterSatuanRequest {
  std::string nama_satuan;
  std::optional<std::string> keterangan;
};
ZV_DESCRIBE_STRUCT(TambahMasterSatuanRequest, nama_satuan, keterangan)

struct UpdateMasterSatuanRequest {
  std::string nama_satuan;
  std::optional<std::string> keterangan;
  // Test this for presence, not for its value: a sent 0 is a present optional and differs from an
  // absent one.
  std::optional<std::int8_t> status_aktif;
};
ZV_DESCRIBE_STRUCT(UpdateMasterSatuanRequest, nama_satuan, keterangan, status_aktif)

struct MasterSatuanBaruResponse {
  // Holds 32 bits, unlike the 64-bit ids in the answers for new classes and categories.
  std::int32_t id_master_satuan = 0;
  std::string pesan;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(MasterSatuanBaruResponse, id_master_satuan, pesan, success)

// Indications ----------------------------------------------------------------------

// One row of master_indikasi: an element of the list and the addition's answer.
struct MasterIndikasiRow {
  std::int32_t id_indikasi = 0;
  std::string nama_indikasi;
  std::string kategori_keluhan;
  std::optional<std::string> deskripsi;
  std::int8_t status_aktif = 1;
};
ZV_DESCRIBE_STRUCT(MasterIndikasiRow, id_indikasi, nama_indikasi, kategori_keluhan, deskripsi, status_aktif)

struct TambahIndikasiRequest {
  std::string nama_indikasi;
  // Optional here but a plain text in MasterIndikasiRow, so an absent value has to become some
  // text before the answer's row can be filled.
  std::optional<std::string> kategori_keluhan;
  std::optional<std::string> deskripsi;
};
ZV_DESCRIBE_STRUCT(TambahIndikasiRequest, nama_indikasi, kategori_keluhan, deskripsi)

struct IndikasiBaruResponse {
  // Carries the whole row instead of a bare id, so the new id is read as data.id_indikasi.
  MasterIndikasiRow data;
  std::string pesan;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(IndikasiBaruResponse, data, pesan, success)

}  // namespace zenvaro::model

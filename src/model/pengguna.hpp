// Staff accounts and the access-rights table: requests, stored rows and answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/describe.hpp"

namespace zenvaro::model {

// A row of pengguna.
struct PenggunaRow {
  std::string id_pengguna;
  std::string nama_lengkap;
  std::string nama_pengguna;
  std::string kata_sandi_hash;
  std::string peran;
  std::optional<std::string> nomor_telepon;
  std::int8_t status_aktif = 0;
};
ZV_DESCRIBE_STRUCT(PenggunaRow, id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran, nomor_telepon,
                   status_aktif)

// The administrator account as the start-up seed reads it.
struct AdminRow {
  std::string id_pengguna;
  std::string kata_sandi_hash;
};
ZV_DESCRIBE_STRUCT(AdminRow, id_pengguna, kata_sandi_hash)

// What the system tells about a user: never the stored password value, the telephone
// or the active flag. Also a row of the user list.
struct PenggunaResponse {
  std::string id_pengguna;
  std::string nama_lengkap;
  std::string nama_pengguna;
  std::string peran;

  static PenggunaResponse dari(const PenggunaRow& row) {
    return {row.id_pengguna, row.nama_lengkap, row.nama_pengguna, row.peran};
  }
};
ZV_DESCRIBE_STRUCT(PenggunaResponse, id_pengguna, nama_lengkap, nama_pengguna, peran)

// Body of POST /api/pengaturan/pengguna.
struct TambahPenggunaRequest {
  std::string nama_lengkap;
  std::string nama_pengguna;
  std::string kata_sandi;
  std::string peran;
  std::optional<std::string> nomor_telepon;
};
ZV_DESCRIBE_STRUCT(TambahPenggunaRequest, nama_lengkap, nama_pengguna, kata_sandi, peran, nomor_telepon)

struct PenggunaBaruResponse {
  std::string id_pengguna;
  std::string pesan;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(PenggunaBaruResponse, id_pengguna, pesan, success)

// Body of POST /api/pengaturan/pengguna/ubah-kata-sandi.
struct UbahKataSandiRequest {
  std::string id_pengguna;
  std::optional<std::string> kata_sandi_lama;
  std::string kata_sandi_baru;
};
ZV_DESCRIBE_STRUCT(UbahKataSandiRequest, id_pengguna, kata_sandi_lama, kata_sandi_baru)

// A row of hak_akses, as read and as answered.
struct HakAksesRow {
  std::int32_t id_hak_akses = 0;
  std::string peran;
  std::string kode_modul;
  std::string nama_modul;
  std::int8_t bisa_akses = 0;
  std::optional<std::string> keterangan;
};
ZV_DESCRIBE_STRUCT(HakAksesRow, id_hak_akses, peran, kode_modul, nama_modul, bisa_akses, keterangan)

// Body of PUT /api/pengaturan/hak-akses.
struct UpdateHakAksesRequest {
  std::string peran;
  std::string kode_modul;
  std::int8_t bisa_akses = 0;
};
ZV_DESCRIBE_STRUCT(UpdateHakAksesRequest, peran, kode_modul, bisa_akses)

}  // namespace zenvaro::model

// Users, passwords and the access-rights table.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/pengguna.hpp"
#include "repository/pengguna_repository.hpp"
#include "service/hasil.hpp"
#include "util/describe.hpp"

namespace zenvaro::service {

struct TambahPenggunaRequest {
  std::string nama_lengkap;
  std::string nama_pengguna;
  std::string kata_sandi;
  std::string peran;
  std::optional<std::string> nomor_telepon;
};
ZV_DESCRIBE_STRUCT(TambahPenggunaRequest, nama_lengkap, nama_pengguna, kata_sandi, peran, nomor_telepon)

struct UbahKataSandiRequest {
  std::string id_pengguna;
  std::optional<std::string> kata_sandi_lama;
  std::string kata_sandi_baru;
};
ZV_DESCRIBE_STRUCT(UbahKataSandiRequest, id_pengguna, kata_sandi_lama, kata_sandi_baru)

struct UpdateHakAksesRequest {
  std::string peran;
  std::string kode_modul;
  std::int8_t bisa_akses = 0;
};
ZV_DESCRIBE_STRUCT(UpdateHakAksesRequest, peran, kode_modul, bisa_akses)

// bcrypt "$2b$12$…" of the password with a fresh salt.
Hasil<std::string> hash_kata_sandi(std::string_view password);

Hasil<std::vector<model::PenggunaResponse>> daftar_pengguna(const db::Pool& pool);
// The new user's id.
Hasil<std::string> tambah_pengguna(const db::Pool& pool, const TambahPenggunaRequest& req);
// The owner sets any password without the old one; anyone else must give theirs.
Hasil<void> ubah_kata_sandi(const db::Pool& pool, const UbahKataSandiRequest& req, bool oleh_pemilik);

Hasil<std::vector<repository::HakAksesRow>> daftar_hak_akses(const db::Pool& pool);
Hasil<void> perbarui_hak_akses(const db::Pool& pool, const UpdateHakAksesRequest& req);

}  // namespace zenvaro::service

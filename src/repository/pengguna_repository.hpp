// SQL of user management and of the access-rights table. Each is one statement, on the
// pool or inside the caller's transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/pengguna.hpp"

namespace zenvaro::repository {

// Every user by nama_lengkap; a value that cannot be read as text reads "".
db::Result<std::vector<model::PenggunaResponse>> ambil_semua_pengguna(db::Executor sql);
db::Result<std::int64_t> hitung_nama_pengguna(db::Executor sql, std::string_view nama_pengguna);
db::Result<void> simpan_pengguna(db::Executor sql, std::string_view id_pengguna, std::string_view nama_lengkap,
                                 std::string_view nama_pengguna, std::string_view kata_sandi_hash,
                                 std::string_view peran, const std::optional<std::string>& nomor_telepon);
// Active or not.
db::Result<std::optional<model::PenggunaRow>> cari_pengguna_by_id(db::Executor sql, std::string_view id_pengguna);
// Rows matched; with `hash_lama`, only while the stored hash is still that one.
db::Result<std::uint64_t> update_kata_sandi_pengguna(db::Executor sql, std::string_view id_pengguna,
                                                     std::string_view kata_sandi_hash,
                                                     const std::optional<std::string>& hash_lama);

// Owner rows first, then apoteker, gudang, kasir (unknown roles before all), each by id.
db::Result<std::vector<model::HakAksesRow>> daftar_hak_akses(db::Executor sql);
// Every row of the pair takes the value; rows matched are not looked at.
db::Result<void> update_hak_akses(db::Executor sql, std::string_view peran, std::string_view kode_modul,
                                  std::int8_t bisa_akses);

}  // namespace zenvaro::repository

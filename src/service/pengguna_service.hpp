// Users, passwords and the access-rights table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/pengguna.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service {

// bcrypt "$2b$12$…" of the password with a fresh salt; an internal failure when the
// random source fails.
Hasil<std::string> hash_kata_sandi(std::string_view password);

Hasil<std::vector<model::PenggunaResponse>> daftar_pengguna(const db::Pool& pool);
// The new user's id. Refusals in the rules' order; the unique key on the name decides
// two creations of one name at once (the later one fails with the database's text).
Hasil<std::string> tambah_pengguna(const db::Pool& pool, const model::TambahPenggunaRequest& req);
// The owner sets any password without the old one; anyone else must give theirs, and
// the write then only replaces the hash it was checked against.
Hasil<void> ubah_kata_sandi(const db::Pool& pool, const model::UbahKataSandiRequest& req, bool oleh_pemilik);

Hasil<std::vector<model::HakAksesRow>> daftar_hak_akses(const db::Pool& pool);
Hasil<void> perbarui_hak_akses(const db::Pool& pool, const model::UpdateHakAksesRequest& req);

}  // namespace zenvaro::service

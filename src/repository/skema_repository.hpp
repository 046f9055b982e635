// Statements of the start-up schema additions and the administrator seed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "model/pengguna.hpp"

namespace zenvaro::repository {

// Adds profil_apotek.mode_produksi and obat.status_aktif where missing, and the document
// numbering's lock table; errors dropped.
void tambah_kolom_bawaan(db::Executor sql);

// The first row named admin; an error also when one of its two columns is NULL.
db::Result<std::optional<model::AdminRow>> cari_admin(db::Executor sql);
db::Result<db::ExecResult> update_hash_admin(db::Executor sql, std::string_view hash);
db::Result<db::ExecResult> insert_admin(db::Executor sql, std::string_view hash);

}  // namespace zenvaro::repository

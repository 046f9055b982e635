// Statements of the start-up schema additions and the administrator seed.
#pragma once

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "db/database.hpp"

namespace zenvaro::repository {

// Adds profil_apotek.mode_produksi and obat.status_aktif where missing, and the document
// numbering's lock table; errors dropped.
void tambah_kolom_bawaan(db::Executor sql);

struct AdminRow {
  std::string id_pengguna;
  std::string kata_sandi_hash;
};
BOOST_DESCRIBE_STRUCT(AdminRow, (), (id_pengguna, kata_sandi_hash))
// The first row named admin; an error also when one of its two columns is NULL.
db::Result<std::optional<AdminRow>> cari_admin(db::Executor sql);
db::Result<db::ExecResult> update_hash_admin(db::Executor sql, std::string_view hash);
db::Result<db::ExecResult> insert_admin(db::Executor sql, std::string_view hash);

}  // namespace zenvaro::repository

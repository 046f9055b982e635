// Statements of the backup writer and of the restore: the database's own tables, their
// creation statements and columns, their rows as SQL value lists, and a script's
// statements one by one.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/backup.hpp"

namespace zenvaro::repository {

// The base tables of the connection's database (views left out), ordered by name.
db::Result<std::vector<std::string>> daftar_tabel_dasar(db::Transaction& tx);
// SHOW CREATE TABLE of one table: its creation statement; an error when it yields no row.
db::Result<std::string> ambil_ddl_tabel(db::Transaction& tx, std::string_view tabel);
// The table's columns in their order; empty when the table has none (it was dropped).
db::Result<std::vector<model::KolomTabel>> daftar_kolom_tabel(db::Transaction& tx, std::string_view tabel);
// Streams every row of the table as one SQL value list, `(1, NULL, 'a', 0x1F)`, made by
// the server, in the order the server reads them; `terima` takes each as it arrives.
db::Result<void> alirkan_baris_sql(db::Transaction& tx, std::string_view tabel,
                                   const std::vector<model::KolomTabel>& kolom,
                                   const std::function<db::Result<void>(std::string_view)>& terima);

// One statement of a script, prepared, run and closed (never cached); its rows, if it
// returns any, are dropped.
db::Result<void> jalankan_pernyataan(db::Executor sql, std::string_view pernyataan);
// The connection's foreign-key and unique checks, on or off.
db::Result<void> atur_pemeriksaan_kunci(db::Executor sql, bool nyala);

// A name between backticks, a backtick inside it doubled.
std::string kutip_nama(std::string_view nama);
// The value expression of one column in the row query, by its type word.
std::string ekspresi_nilai(const model::KolomTabel& kolom);

}  // namespace zenvaro::repository

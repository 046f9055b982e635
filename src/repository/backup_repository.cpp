/*
 * Lets the database server write its own rows as SQL text, and runs the statements that load such
 * text again. For a dump, daftar_tabel_dasar names the tables, ambil_ddl_tabel fetches a creation
 * statement, and daftar_kolom_tabel supplies the columns from which alirkan_baris_sql builds one
 * SELECT through ekspresi_nilai. These take a transaction, while jalankan_pernyataan and
 * atur_pemeriksaan_kunci take an executor. Errors are passed up as results.
 */
#include "repository/backup_repository.hpp"

#include <fmt/format.h>

#include <array>
#include <algorithm>

#include "util/text.hpp"
#include "util/try.hpp"

namespace zenvaro::repository {

namespace {

// The text in the first column of a row; a NULL or another type is an error.
db::Result<std::string> teks_kolom(const db::Row& row, std::size_t i) {
  // The bounds check comes first, so a short row ends in the error below and not in an access past
  // its end.
  if (i < row.size())
    if (const auto* s = std::get_if<std::string>(&row.at(i))) return *s;
  return std::unexpected(db::Error{fmt::format("column {} of the result is not text", i + 1), 0});
}

constexpr std::array<std::string_view, 10> kTipeAngka{"int",    "integer", "tinyint", "smallint", "mediumint",
                                                      "bigint", "decimal", "numeric", "float",    "double"};
constexpr std::array<std::string_view, 6> kTipeBiner{"blob", "tinyblob", "mediumblob", "longblob", "binary",
                                                     "varbinary"};
// Spatial values are binary as well; QUOTE would put bytes into the script that are not
// UTF-8 text.
constexpr std::array<std::string_view, 8> kTipeSpasial{"geometry",   "point",           "linestring",
                                                       "polygon",    "multipoint",      "multilinestring",
                                                       "multipolygon", "geometrycollection"};

template <std::size_t N>
bool salah_satu(const std::array<std::string_view, N>& daftar, std::string_view tipe) {
  return std::find(daftar.begin(), daftar.end(), tipe) != daftar.end();
}

}  // namespace

std::string kutip_nama(std::string_view nama) {
  std::string out = "`";
  for (char c : nama) {
    // Doubling keeps a backtick from ending the name early: a`b becomes `a``b`.
    if (c == '`') out += '`';
    out += c;
  }
  out += '`';
  return out;
}

std::string ekspresi_nilai(const model::KolomTabel& kolom) {
  // The type lists hold lower-case words, so the type is lowered before the comparison.
  const std::string tipe = text::lower(kolom.tipe);
  const std::string k = kutip_nama(kolom.nama);
  // NULL must become the word 'NULL' here, because CONCAT_WS in the row query skips NULL
  // arguments: (1, NULL, 3) would otherwise come out as (1, 3), with the values shifted.
  if (salah_satu(kTipeAngka, tipe)) return fmt::format("IF({0} IS NULL, 'NULL', {0})", k);
  // An empty binary value as X'', which reads back as an empty value ("0x" alone does not).
  if (salah_satu(kTipeBiner, tipe) || salah_satu(kTipeSpasial, tipe))
    return fmt::format("IF({0} IS NULL, 'NULL', IF(LENGTH({0}) = 0, 'X''''', CONCAT('0x', HEX({0}))))", k);
  // A bit field as a bit literal: its bytes quoted would not be UTF-8 text.
  if (tipe == "bit") return fmt::format("IF({0} IS NULL, 'NULL', CONCAT('b''', BIN({0}), ''''))", k);
  // Text, dates and all types not listed above end here; QUOTE adds the quotes and escapes the
  // content.
  return fmt::format("IF({0} IS NULL, 'NULL', QUOTE({0}))", k);
}

db::Result<std::vector<std::string>> daftar_tabel_dasar(db::Transaction& tx) {
  ZV_TRY(auto rows, tx->fetch_all("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                                  "AND TABLE_TYPE = 'BASE TABLE' ORDER BY TABLE_NAME"));
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    ZV_TRY(auto nama, teks_kolom(row, 0));
    out.push_back(std::move(nama));
  }
  return out;
}

db::Result<std::string> ambil_ddl_tabel(db::Transaction& tx, std::string_view tabel) {
  // A table name cannot be bound to a placeholder, so it goes into the statement text, quoted.
  const std::string sql = "SHOW CREATE TABLE " + kutip_nama(tabel);
  ZV_TRY(auto rows, tx->fetch_all_once(sql, {}));
  if (rows.empty()) return std::unexpected(db::Error{"query returned no rows", 0});
  // Column 0 of SHOW CREATE TABLE is the table's name and column 1 the statement.
  return teks_kolom(rows.front(), 1);
}

db::Result<std::vector<model::KolomTabel>> daftar_kolom_tabel(db::Transaction& tx, std::string_view tabel) {
  ZV_TRY(auto rows, tx->fetch_all("SELECT COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS "
                                  "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? ORDER BY ORDINAL_POSITION",
                                  {tabel}));
  std::vector<model::KolomTabel> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    ZV_TRY(auto nama, teks_kolom(row, 0));
    ZV_TRY(auto tipe, teks_kolom(row, 1));
    out.push_back(model::KolomTabel{std::move(nama), std::move(tipe)});
  }
  return out;
}

db::Result<void> alirkan_baris_sql(db::Transaction& tx, std::string_view tabel,
                                   const std::vector<model::KolomTabel>& kolom,
                                   const std::function<db::Result<void>(std::string_view)>& terima) {
  // kolom must not be empty: without any expression the CONCAT_WS call below would end in a comma
  // and fail to parse. Its order also fixes the order of the values in each list.
  std::string daftar;
  for (const auto& k : kolom) {
    if (!daftar.empty()) daftar += ", ";
    daftar += ekspresi_nilai(k);
  }
  const std::string sql =
      fmt::format("SELECT CONCAT('(', CONCAT_WS(', ', {}), ')') AS sql_row FROM {}", daftar, kutip_nama(tabel));
  return tx->fetch_each(sql, {}, [&](const db::Row& row) -> db::Result<void> {
    // terima gets a view into this row's string, so it should copy what it wants to keep after the
    // call.
    if (const auto* s = row.size() > 0 ? std::get_if<std::string>(&row.at(0)) : nullptr) return terima(*s);
    return std::unexpected(db::Error{"a row of " + kutip_nama(tabel) + " did not read as text", 0});
  });
}

db::Result<void> jalankan_pernyataan(db::Executor sql, std::string_view pernyataan) {
  return db::discard(sql.execute_once(pernyataan));
}

db::Result<void> atur_pemeriksaan_kunci(db::Executor sql, bool nyala) {
  // Both settings belong to one connection's session, so the statements they are meant for must
  // run on that same connection. If the second SET fails, the first has already taken effect.
  ZV_TRY_VOID(db::discard(sql.execute_once(nyala ? "SET FOREIGN_KEY_CHECKS = 1" : "SET FOREIGN_KEY_CHECKS = 0")));
  return db::discard(sql.execute_once(nyala ? "SET UNIQUE_CHECKS = 1" : "SET UNIQUE_CHECKS = 0"));
}

}  // namespace zenvaro::repository

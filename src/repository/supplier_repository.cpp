/*
 * Reads and writes supplier rows with one statement per function, binding the request's values as
 * parameters. The optional texts go through db::opt in both the insert and the update, and neither
 * write checks the values, which is left to the caller.
 */
#include "repository/supplier_repository.hpp"

#include "db/row_reader.hpp"
#include "util/try.hpp"

namespace zenvaro::repository {

db::Result<std::vector<model::SupplierRow>> daftar_supplier(db::Executor sql) {
  return db::read_all<model::SupplierRow>(
      sql.fetch_all("SELECT id_supplier, nama_supplier, nomor_telepon, alamat, nama_sales, telepon_sales, "
                    "hari_jatuh_tempo, nomor_rekening_bank, status_aktif "
                    "FROM supplier WHERE status_aktif = 1 ORDER BY nama_supplier ASC"));
}

// The eight bound values must keep the order of the first eight columns; the ninth, status_aktif,
// is the literal 1.
db::Result<void> tambah_supplier(db::Executor sql, const model::TambahSupplierRequest& d) {
  return db::discard(sql.execute(
      "INSERT INTO supplier (id_supplier, nama_supplier, nomor_telepon, alamat, nama_sales, telepon_sales, "
      "hari_jatuh_tempo, nomor_rekening_bank, status_aktif) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1)",
      {d.id_supplier, d.nama_supplier, db::opt(d.nomor_telepon), db::opt(d.alamat), db::opt(d.nama_sales),
       db::opt(d.telepon_sales), d.hari_jatuh_tempo, db::opt(d.nomor_rekening_bank)}));
}

// Replaces the whole set of editable columns, so a field left out of the request does not keep its
// stored value. An inactive supplier can be updated too.
db::Result<std::uint64_t> update_supplier(db::Executor sql, std::string_view id_supplier,
                                          const model::UpdateSupplierRequest& d) {
  ZV_TRY(auto r, sql.execute("UPDATE supplier SET nama_supplier = ?, nomor_telepon = ?, alamat = ?, nama_sales = ?, "
                             "telepon_sales = ?, hari_jatuh_tempo = ?, nomor_rekening_bank = ? WHERE id_supplier = ?",
                             {d.nama_supplier, db::opt(d.nomor_telepon), db::opt(d.alamat), db::opt(d.nama_sales),
                              db::opt(d.telepon_sales), d.hari_jatuh_tempo, db::opt(d.nomor_rekening_bank),
                              id_supplier}));
  return r.affected_rows;
}

db::Result<std::optional<std::string>> ambil_id_supplier(db::Executor sql, std::string_view id_supplier) {
  ZV_TRY(auto row, sql.fetch_optional("SELECT id_supplier FROM supplier WHERE id_supplier = ?", {id_supplier}));
  // No such supplier is an empty value, not an error; errors are left for a failed query or read.
  // An inactive supplier is found as well.
  if (!row) return std::optional<std::string>{};
  ZV_TRY(auto id, row->get<std::string>("id_supplier"));
  return std::optional<std::string>{std::move(id)};
}

}  // namespace zenvaro::repository

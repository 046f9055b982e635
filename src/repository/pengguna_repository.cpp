/*
 * Lists, counts, adds and looks up user accounts, replaces their password hash, and reads and sets
 * the access flag of a role and module pair. Hashes arrive ready made; nothing here computes or
 * verifies one. The hash that cari_pengguna_by_id returns can be handed back to
 * update_kata_sandi_pengguna as hash_lama, which makes the replacement conditional.
 */
#include "repository/pengguna_repository.hpp"

#include "db/row_reader.hpp"

namespace zenvaro::repository {

db::Result<std::vector<model::PenggunaResponse>> ambil_semua_pengguna(db::Executor sql) {
  auto rows =
      sql.fetch_all("SELECT id_pengguna, nama_lengkap, nama_pengguna, peran FROM pengguna ORDER BY nama_lengkap ASC");
  if (!rows) return std::unexpected(std::move(rows.error()));
  // A column that fails to read costs only its own cell, not the whole list; an error of the query
  // itself has already been returned above.
  auto teks = [](const db::Row& row, std::string_view kolom) { return row.get<std::string>(kolom).value_or(""); };
  std::vector<model::PenggunaResponse> out;
  out.reserve(rows->size());
  for (const auto& row : *rows)
    out.push_back(
        {teks(row, "id_pengguna"), teks(row, "nama_lengkap"), teks(row, "nama_pengguna"), teks(row, "peran")});
  return out;
}

db::Result<std::int64_t> hitung_nama_pengguna(db::Executor sql, std::string_view nama_pengguna) {
  auto row = sql.fetch_one("SELECT COUNT(*) FROM pengguna WHERE nama_pengguna = ?", {nama_pengguna});
  if (!row) return std::unexpected(std::move(row.error()));
  // The count has no alias, so the key is the text of the expression and must change together with
  // the SELECT.
  return row->get<std::int64_t>("COUNT(*)");
}

db::Result<void> simpan_pengguna(db::Executor sql, std::string_view id_pengguna, std::string_view nama_lengkap,
                                 std::string_view nama_pengguna, std::string_view kata_sandi_hash,
                                 std::string_view peran, const std::optional<std::string>& nomor_telepon) {
  // status_aktif is the literal 1, so a new account starts active without the caller choosing it.
  return db::discard(sql.execute(
      "INSERT INTO pengguna (id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran, nomor_telepon, "
      "status_aktif)\n"
      "               VALUES (?, ?, ?, ?, ?, ?, 1)",
      {id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran, db::opt(nomor_telepon)}));
}

db::Result<std::optional<model::PenggunaRow>> cari_pengguna_by_id(db::Executor sql, std::string_view id_pengguna) {
  auto row = sql.fetch_optional(
      "SELECT id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran, nomor_telepon, status_aktif\n"
      "               FROM pengguna WHERE id_pengguna = ?",
      {id_pengguna});
  return db::read_optional<model::PenggunaRow>(std::move(row));
}

db::Result<std::uint64_t> update_kata_sandi_pengguna(db::Executor sql, std::string_view id_pengguna,
                                                     std::string_view kata_sandi_hash,
                                                     const std::optional<std::string>& hash_lama) {
  // With hash_lama the comparison and the write are one statement, so a hash replaced since the
  // caller read it no longer matches and is not overwritten. A result of 0 then means either an
  // unknown id or a changed hash.
  auto r = hash_lama ? sql.execute("UPDATE pengguna SET kata_sandi_hash = ? WHERE id_pengguna = ? AND kata_sandi_hash = ?",
                                   {kata_sandi_hash, id_pengguna, *hash_lama})
                     : sql.execute("UPDATE pengguna SET kata_sandi_hash = ? WHERE id_pengguna = ?",
                                   {kata_sandi_hash, id_pengguna});
  if (!r) return std::unexpected(std::move(r.error()));
  return r->affected_rows;
}

db::Result<std::vector<model::HakAksesRow>> daftar_hak_akses(db::Executor sql) {
  // FIELD yields 1 to 4 for the listed roles and 0 for any other, which puts unlisted roles first.
  auto rows = sql.fetch_all(
      "SELECT id_hak_akses, peran, kode_modul, nama_modul, bisa_akses, keterangan FROM hak_akses ORDER BY "
      "FIELD(peran, 'pemilik', 'apoteker', 'gudang', 'kasir'), id_hak_akses ASC");
  return db::read_all<model::HakAksesRow>(std::move(rows));
}

db::Result<void> update_hak_akses(db::Executor sql, std::string_view peran, std::string_view kode_modul,
                                  std::int8_t bisa_akses) {
  // A pair that has no row stays absent, since this updates and does not insert.
  return db::discard(sql.execute("UPDATE hak_akses SET bisa_akses = ? WHERE peran = ? AND kode_modul = ?",
                        {bisa_akses, peran, kode_modul}));
}

}  // namespace zenvaro::repository

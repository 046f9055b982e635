/*
 * Adds the columns and the lock table that an existing database may not have yet, and reads,
 * updates or inserts the administrator's row. Each schema statement acts only where its column or
 * table is absent, so they can be repeated, and their results are dropped, so one that fails does
 * not keep the next from running. The administrator functions do return their errors, and
 * cari_admin shows whether there is a row to update.
 */
#include "repository/skema_repository.hpp"

#include <string>

#include "db/row_reader.hpp"

namespace zenvaro::repository {

// ALTER TABLE and CREATE TABLE commit implicitly, so this must not run inside an open transaction.
// Existing rows take the defaults: mode_produksi 0, status_aktif 1, versi 0.
void tambah_kolom_bawaan(db::Executor sql) {
  (void)sql.execute(
      "ALTER TABLE profil_apotek ADD COLUMN IF NOT EXISTS mode_produksi TINYINT(1) NOT NULL DEFAULT 0 AFTER "
      "metode_pembulatan");
  (void)sql.execute("ALTER TABLE obat ADD COLUMN IF NOT EXISTS status_aktif TINYINT(1) NOT NULL DEFAULT 1");
  // Rows that operations mark as in use (repository/versi_repository.hpp).
  for (const char* tabel : {"satuan_obat", "akun_keuangan", "sesi_kasir"})
    (void)sql.execute(std::string("ALTER TABLE ") + tabel +
                      " ADD COLUMN IF NOT EXISTS versi BIGINT UNSIGNED NOT NULL DEFAULT 0");
  // The document numbering's own lock table, also for databases made before it existed.
  (void)sql.execute(
      "CREATE TABLE IF NOT EXISTS kunci_nomor_dokumen (nama_tabel VARCHAR(64) NOT NULL, awalan VARCHAR(100) NOT NULL, "
      "urutan_terakhir BIGINT UNSIGNED NOT NULL DEFAULT 0, PRIMARY KEY (nama_tabel, awalan)) ENGINE=InnoDB "
      "DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin");
}

db::Result<std::optional<model::AdminRow>> cari_admin(db::Executor sql) {
  auto row = sql.fetch_optional(
      "SELECT id_pengguna, kata_sandi_hash FROM pengguna WHERE nama_pengguna = 'admin' LIMIT 1");
  return db::read_optional<model::AdminRow>(std::move(row));
}

db::Result<db::ExecResult> update_hash_admin(db::Executor sql, std::string_view hash) {
  return sql.execute("UPDATE pengguna SET kata_sandi_hash = ? WHERE nama_pengguna = 'admin'", {hash});
}

// A plain INSERT with a fixed id: it does not look for an administrator already there.
db::Result<db::ExecResult> insert_admin(db::Executor sql, std::string_view hash) {
  return sql.execute(
      "INSERT INTO pengguna (id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran, status_aktif) VALUES "
      "('ADM-001', 'Pemilik Deveva', 'admin', ?, 'pemilik', 1)",
      {hash});
}

}  // namespace zenvaro::repository

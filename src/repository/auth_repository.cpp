/*
 * Reads a user row for the login and appends rows to the login history. The two functions are
 * independent, so the caller decides when a login is recorded.
 */
#include "repository/auth_repository.hpp"

#include "db/row_reader.hpp"

namespace zenvaro::repository {

db::Result<std::optional<model::PenggunaRow>> cari_pengguna_aktif(db::Executor sql,
                                                                  std::string_view nama_pengguna) {
  auto row = sql.fetch_optional(
      "SELECT id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran, nomor_telepon, status_aktif\n"
      "               FROM pengguna\n"
      "               WHERE nama_pengguna = ? AND status_aktif = 1\n"
      "               LIMIT 1",
      {nama_pengguna});
  // An unknown name and an inactive user both give an empty optional; the caller cannot tell them
  // apart.
  return db::read_optional<model::PenggunaRow>(std::move(row));
}

db::Result<void> catat_riwayat_login(db::Executor sql, std::string_view id_pengguna, std::string_view alamat_ip) {
  // Date and time are the database server's, not this process's.
  return db::discard(sql.execute(
      "INSERT INTO riwayat_login (id_pengguna, tanggal_login, jam_login, alamat_ip)\n"
      "               VALUES (?, CURRENT_DATE(), CURRENT_TIME(), ?)",
      {id_pengguna, alamat_ip}));
}

}  // namespace zenvaro::repository

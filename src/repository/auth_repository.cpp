#include "repository/auth_repository.hpp"

namespace zenvaro::repository {

namespace {

template <class T>
db::Result<void> baca(const db::Row& row, std::string_view kolom, T& out) {
  auto v = row.get<T>(kolom);
  if (!v) return std::unexpected(std::move(v.error()));
  out = std::move(*v);
  return {};
}

}  // namespace

db::Result<model::PenggunaRow> baca_pengguna_row(const db::Row& row) {
  model::PenggunaRow p;
  db::Result<void> r;
  if (!(r = baca(row, "id_pengguna", p.id_pengguna)) || !(r = baca(row, "nama_lengkap", p.nama_lengkap)) ||
      !(r = baca(row, "nama_pengguna", p.nama_pengguna)) || !(r = baca(row, "kata_sandi_hash", p.kata_sandi_hash)) ||
      !(r = baca(row, "peran", p.peran)) || !(r = baca(row, "nomor_telepon", p.nomor_telepon)) ||
      !(r = baca(row, "status_aktif", p.status_aktif)))
    return std::unexpected(std::move(r.error()));
  return p;
}

db::Result<std::optional<model::PenggunaRow>> cari_pengguna_aktif(const db::Pool& pool,
                                                                  std::string_view nama_pengguna) {
  auto row = pool.fetch_optional(
      "SELECT id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran, nomor_telepon, status_aktif\n"
      "               FROM pengguna\n"
      "               WHERE nama_pengguna = ? AND status_aktif = 1\n"
      "               LIMIT 1",
      {nama_pengguna});
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::optional<model::PenggunaRow>{};
  auto p = baca_pengguna_row(**row);
  if (!p) return std::unexpected(std::move(p.error()));
  return std::optional<model::PenggunaRow>{std::move(*p)};
}

db::Result<void> catat_riwayat_login(const db::Pool& pool, std::string_view id_pengguna, std::string_view alamat_ip) {
  auto r = pool.execute(
      "INSERT INTO riwayat_login (id_pengguna, tanggal_login, jam_login, alamat_ip)\n"
      "               VALUES (?, CURRENT_DATE(), CURRENT_TIME(), ?)",
      {id_pengguna, alamat_ip});
  if (!r) return std::unexpected(std::move(r.error()));
  return {};
}

}  // namespace zenvaro::repository

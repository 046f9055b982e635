/*
 * Reads and writes payment methods. The list and the single lookup share one SELECT, so they fill
 * the same row type from the same columns. Neither simpan_metode_pembayaran nor
 * nonaktifkan_metode_pembayaran checks the system flag; kunci_metode_pembayaran reads it under
 * lock so that the caller can decide before writing in the same transaction.
 */
#include "repository/metode_pembayaran_repository.hpp"

#include "db/row_reader.hpp"

namespace zenvaro::repository {

namespace {
// The LEFT JOIN keeps a method whose account is not found, with a NULL nama_akun. Appended clauses
// must begin with a space.
constexpr std::string_view kSelectMetode =
    "SELECT m.id_metode, m.nama_metode, m.kategori, m.kode_akun, a.nama_akun, m.biaya_mdr_persen, m.apakah_sistem, "
    "m.status_aktif, m.urutan, m.keterangan FROM metode_pembayaran m "
    "LEFT JOIN akun_keuangan a ON a.kode_akun = m.kode_akun";
}  // namespace

db::Result<std::vector<model::MetodePembayaranRow>> daftar_metode_pembayaran(db::Executor sql, bool aktif_saja) {
  // Both texts are built on the first call and reused; id_metode settles ties in urutan, so the
  // order is repeatable.
  static const std::string semua = std::string(kSelectMetode) + " ORDER BY m.urutan ASC, m.id_metode ASC";
  static const std::string aktif =
      std::string(kSelectMetode) + " WHERE m.status_aktif = 1 ORDER BY m.urutan ASC, m.id_metode ASC";
  return db::read_all<model::MetodePembayaranRow>(sql.fetch_all(aktif_saja ? aktif : semua));
}

db::Result<std::optional<model::MetodePembayaranRow>> ambil_metode_pembayaran(db::Executor sql,
                                                                              std::string_view id_metode) {
  static const std::string q = std::string(kSelectMetode) + " WHERE m.id_metode = ? LIMIT 1";
  return db::read_optional<model::MetodePembayaranRow>(sql.fetch_optional(q, {id_metode}));
}

db::Result<std::optional<model::MetodePembayaranSistem>> kunci_metode_pembayaran(db::Transaction& tx,
                                                                                std::string_view id_metode) {
  return db::read_optional<model::MetodePembayaranSistem>(tx->fetch_optional(
      "SELECT nama_metode, apakah_sistem FROM metode_pembayaran WHERE id_metode = ? FOR UPDATE", {id_metode}));
}

db::Result<void> simpan_metode_pembayaran(db::Transaction& tx, const model::MetodePembayaranBaru& m) {
  // The literal 0 and 1 serve new rows only. A stored method with apakah_sistem 1 and status 0
  // keeps the 1 and becomes active, because the update list omits that flag. An absent keterangan
  // clears the stored one.
  return db::discard(tx->execute(
      "INSERT INTO metode_pembayaran (id_metode, nama_metode, kategori, kode_akun, biaya_mdr_persen, apakah_sistem, "
      "status_aktif, urutan, keterangan) VALUES (?, ?, ?, ?, ?, 0, 1, ?, ?) "
      "ON DUPLICATE KEY UPDATE nama_metode = VALUES(nama_metode), kategori = VALUES(kategori), "
      "kode_akun = VALUES(kode_akun), biaya_mdr_persen = VALUES(biaya_mdr_persen), urutan = VALUES(urutan), "
      "keterangan = VALUES(keterangan), status_aktif = 1",
      {m.id_metode, m.nama_metode, m.kategori, m.kode_akun, m.biaya_mdr_persen, m.urutan, db::opt(m.keterangan)}));
}

db::Result<void> nonaktifkan_metode_pembayaran(db::Transaction& tx, std::string_view id_metode) {
  // The row stays and can still be read by id.
  return db::discard(
      tx->execute("UPDATE metode_pembayaran SET status_aktif = 0 WHERE id_metode = ?", {id_metode}));
}

}  // namespace zenvaro::repository

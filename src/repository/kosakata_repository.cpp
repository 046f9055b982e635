/*
 * Keeps the drug master's lookup tables through fixed SQL statements, one function per statement.
 * Lists pass through db::read_all, inserts through id_baru for the generated key, and updates
 * through db::discard, which leaves only success or failure. Classes, categories and unit names
 * accept any Executor, while the indication lookups and writes need a Transaction, so that a row
 * found under lock stays locked while the caller reactivates it or inserts a new one.
 */
#include "repository/kosakata_repository.hpp"

#include <string>

#include "db/row_reader.hpp"
#include "util/try.hpp"

namespace zenvaro::repository {

namespace {

// Takes the whole result of an INSERT, so a call can be wrapped directly around execute; a failed
// statement passes its error on and no id is made up.
db::Result<std::int64_t> id_baru(db::Result<db::ExecResult> r) {
  ZV_TRY(auto res, std::move(r));
  return static_cast<std::int64_t>(res.last_insert_id);
}

}  // namespace

// Classes -----------------------------------------------------------------------

db::Result<std::vector<model::GolonganObatRow>> daftar_golongan_obat(db::Executor sql) {
  return db::read_all<model::GolonganObatRow>(
      sql.fetch_all("SELECT id_golongan, nama_golongan FROM golongan_obat ORDER BY id_golongan ASC"));
}

db::Result<std::int64_t> tambah_golongan_obat(db::Executor sql, std::string_view nama_golongan) {
  return id_baru(sql.execute("INSERT INTO golongan_obat (nama_golongan) VALUES (?)", {nama_golongan}));
}

// Categories --------------------------------------------------------------------

db::Result<std::vector<model::KategoriObatRow>> daftar_kategori_obat(db::Executor sql) {
  return db::read_all<model::KategoriObatRow>(
      sql.fetch_all("SELECT id_kategori, nama_kategori, keterangan FROM kategori_obat ORDER BY nama_kategori ASC"));
}

db::Result<std::int64_t> tambah_kategori_obat(db::Executor sql, std::string_view nama_kategori,
                                              const std::optional<std::string>& keterangan) {
  // An absent keterangan is bound as NULL, not as an empty text.
  return id_baru(sql.execute("INSERT INTO kategori_obat (nama_kategori, keterangan) VALUES (?, ?)",
                             {nama_kategori, db::opt(keterangan)}));
}

// Unit names --------------------------------------------------------------------

db::Result<std::vector<model::MasterSatuanRow>> daftar_master_satuan(db::Executor sql) {
  return db::read_all<model::MasterSatuanRow>(
      sql.fetch_all("SELECT id_master_satuan, nama_satuan, keterangan, status_aktif FROM master_satuan "
                    "WHERE status_aktif = 1 ORDER BY nama_satuan ASC"));
}

db::Result<std::int64_t> tambah_master_satuan(db::Executor sql, std::string_view nama,
                                              const std::optional<std::string>& keterangan) {
  return id_baru(sql.execute("INSERT INTO master_satuan (nama_satuan, keterangan, status_aktif) VALUES (?, ?, 1)",
                             {nama, db::opt(keterangan)}));
}

db::Result<void> update_master_satuan(db::Executor sql, std::int32_t id, std::string_view nama,
                                      const std::optional<std::string>& keterangan,
                                      std::optional<std::int8_t> status_aktif) {
  // Only the status goes through COALESCE: 0 is written as 0, while an absent value keeps what is
  // stored. The name and keterangan are always overwritten, so an absent keterangan clears the old
  // text. An id without a row is not reported, because the row count is discarded.
  return db::discard(sql.execute(
      "UPDATE master_satuan SET nama_satuan = ?, keterangan = ?, status_aktif = COALESCE(?, status_aktif) "
      "WHERE id_master_satuan = ?",
      {nama, db::opt(keterangan), db::opt(status_aktif), id}));
}

db::Result<void> nonaktifkan_master_satuan(db::Executor sql, std::int32_t id) {
  // The row and its id stay in the table and only drop out of daftar_master_satuan;
  // update_master_satuan with status 1 brings the name back.
  return db::discard(sql.execute("UPDATE master_satuan SET status_aktif = 0 WHERE id_master_satuan = ?", {id}));
}

// Indications -------------------------------------------------------------------

db::Result<std::vector<model::MasterIndikasiRow>> daftar_master_indikasi(db::Executor sql) {
  return db::read_all<model::MasterIndikasiRow>(
      sql.fetch_all("SELECT id_indikasi, nama_indikasi, kategori_keluhan, deskripsi, status_aktif "
                    "FROM master_indikasi WHERE status_aktif = 1 ORDER BY kategori_keluhan ASC, nama_indikasi ASC"));
}

namespace {
// The name's unique key compares as LOWER() on both sides would, and finds the row
// without reading (and locking) the others.
constexpr std::string_view kCariIndikasi =
    "SELECT id_indikasi, nama_indikasi, kategori_keluhan, deskripsi, status_aktif FROM master_indikasi "
    "WHERE nama_indikasi = ? LIMIT 1";
}  // namespace

db::Result<std::optional<model::MasterIndikasiRow>> kunci_master_indikasi(db::Transaction& tx, std::string_view nama) {
  // Built once from the same text baca_master_indikasi uses, so both lookups match by the same
  // rule and fill the same columns.
  static const std::string sql = std::string(kCariIndikasi) + " FOR UPDATE";
  return db::read_optional<model::MasterIndikasiRow>(tx->fetch_optional(sql, {nama}));
}

db::Result<std::optional<model::MasterIndikasiRow>> baca_master_indikasi(db::Transaction& tx, std::string_view nama) {
  return db::read_optional<model::MasterIndikasiRow>(tx->fetch_optional(kCariIndikasi, {nama}));
}

db::Result<void> aktifkan_master_indikasi(db::Transaction& tx, std::int32_t id_indikasi) {
  // Changes the status alone; the stored category and description stay as they were. An inactive
  // name has to be revived this way, since inserting it again would break the name's unique key.
  return db::discard(tx->execute("UPDATE master_indikasi SET status_aktif = 1 WHERE id_indikasi = ?", {id_indikasi}));
}

db::Result<std::int64_t> insert_master_indikasi(db::Transaction& tx, std::string_view nama, std::string_view kategori,
                                                const std::optional<std::string>& deskripsi) {
  // Fails on a name that is already stored, active or not, so look it up first.
  return id_baru(tx->execute(
      "INSERT INTO master_indikasi (nama_indikasi, kategori_keluhan, deskripsi, status_aktif) VALUES (?, ?, ?, 1)",
      {nama, kategori, db::opt(deskripsi)}));
}

}  // namespace zenvaro::repository

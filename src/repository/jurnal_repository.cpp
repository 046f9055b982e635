/*
 * Stores a journal entry as one header in jurnal and its lines in detail_jurnal, tied by
 * nomor_jurnal, and reads them back as a list or as one account's ledger. The caller picks the
 * number and passes the same one for the header and every line. Removal goes from the evidence
 * number to entry numbers, from each number to line ids, then deletes the lines and the header in
 * separate calls. The writes run on the caller's transaction, so an entry appears or goes as a
 * whole only when that commits.
 */
#include "repository/jurnal_repository.hpp"

#include "db/row_reader.hpp"
#include "util/try.hpp"

namespace zenvaro::repository {

// Date and time are taken in one statement, where MySQL holds the clock still, so they can't fall
// on either side of midnight.
db::Result<void> simpan_header_jurnal(db::Transaction& tx, std::string_view nomor_jurnal, const model::JurnalBaru& jurnal) {
  return db::discard(tx->execute(
      "INSERT INTO jurnal (nomor_jurnal, nomor_bukti, tanggal, jam, keterangan, id_pengguna) "
      "VALUES (?, ?, CURRENT_DATE(), CURRENT_TIME(), ?, ?)",
      {nomor_jurnal, jurnal.nomor_bukti, jurnal.keterangan, jurnal.id_pengguna}));
}

// Each line is written by itself and no totals are compared here, so the caller must see to it
// that debits and credits of the entry balance.
db::Result<void> simpan_detail_jurnal(db::Transaction& tx, std::string_view nomor_jurnal, const model::ItemJurnal& item) {
  return db::discard(tx->execute("INSERT INTO detail_jurnal (nomor_jurnal, kode_akun, debet, kredit) VALUES (?, ?, ?, ?)",
                                 {nomor_jurnal, item.kode_akun, item.debet, item.kredit}));
}

db::Result<model::PemetaanAkun> ambil_pemetaan_akun(db::Executor sql) {
  ZV_TRY(auto rows, sql.fetch_all("SELECT kunci_transaksi, kode_akun FROM pemetaan_akun"));
  model::PemetaanAkun out;
  for (const auto& row : rows) {
    // Both columns are NOT NULL; a row that still fails to read is skipped, so its key
    // falls back to the built-in code.
    auto kunci = row.get<std::string>("kunci_transaksi");
    auto kode = row.get<std::string>("kode_akun");
    if (!kunci || !kode) continue;
    // Should a key come twice, the later row wins.
    out.insert_or_assign(std::move(*kunci), std::move(*kode));
  }
  return out;
}

// One evidence number may belong to several entries; without any, the vector is empty and that is
// no error.
db::Result<std::vector<std::string>> nomor_jurnal_dengan_bukti(db::Transaction& tx, std::string_view nomor_bukti) {
  ZV_TRY(auto rows, tx->fetch_all("SELECT nomor_jurnal FROM jurnal WHERE nomor_bukti = ? ORDER BY nomor_jurnal",
                                  {nomor_bukti}));
  std::vector<std::string> out;
  for (const auto& row : rows) {
    // Unlike the mapping above, an unreadable number fails the whole call; skipping it would hide
    // an entry from the caller.
    ZV_TRY(auto nomor, row.get<std::string>("nomor_jurnal"));
    out.push_back(std::move(nomor));
  }
  return out;
}

db::Result<std::vector<std::int64_t>> id_detail_jurnal(db::Transaction& tx, std::string_view nomor_jurnal) {
  ZV_TRY(auto rows, tx->fetch_all("SELECT id_detail FROM detail_jurnal WHERE nomor_jurnal = ? ORDER BY id_detail",
                                  {nomor_jurnal}));
  std::vector<std::int64_t> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    ZV_TRY(auto id, row.get<std::int64_t>("id_detail"));
    out.push_back(id);
  }
  return out;
}

// The row count is dropped, so deleting an id that is already gone also succeeds.
db::Result<void> hapus_detail_jurnal(db::Transaction& tx, std::int64_t id_detail) {
  return db::discard(tx->execute("DELETE FROM detail_jurnal WHERE id_detail = ?", {id_detail}));
}

db::Result<void> hapus_header_jurnal(db::Transaction& tx, std::string_view nomor_jurnal) {
  return db::discard(tx->execute("DELETE FROM jurnal WHERE nomor_jurnal = ?", {nomor_jurnal}));
}

// The limit counts lines, not entries: with `batas` 3 and entries of two lines each, the result is
// the newest entry and only the first line of the next. The inner joins leave out headers without
// lines.
db::Result<std::vector<model::JurnalUmumRow>> daftar_jurnal(db::Executor sql, std::int64_t batas) {
  return db::read_all<model::JurnalUmumRow>(sql.fetch_all(
      "SELECT j.nomor_jurnal, DATE_FORMAT(j.tanggal, '%Y-%m-%d') AS tanggal, j.keterangan, j.nomor_bukti, "
      "j.id_pengguna, d.kode_akun, a.nama_akun, d.debet + 0.0 AS debet, d.kredit + 0.0 AS kredit "
      "FROM jurnal j JOIN detail_jurnal d ON d.nomor_jurnal = j.nomor_jurnal "
      "JOIN akun_keuangan a ON a.kode_akun = d.kode_akun "
      "ORDER BY j.dibuat_pada DESC, d.id_detail ASC LIMIT ?",
      {batas}));
}

// Both end dates are included, and a start after the end matches nothing. An entry that posts
// twice to the account gives two rows, and no balance is carried in from before tgl_awal.
db::Result<std::vector<model::BukuBesarRow>> buku_besar(db::Executor sql, std::string_view kode_akun,
                                                        std::string_view tgl_awal, std::string_view tgl_akhir) {
  return db::read_all<model::BukuBesarRow>(sql.fetch_all(
      "SELECT DATE_FORMAT(j.tanggal, '%Y-%m-%d') AS tanggal, j.nomor_bukti, j.keterangan, d.debet + 0.0 AS debet, "
      "d.kredit + 0.0 AS kredit FROM detail_jurnal d JOIN jurnal j ON j.nomor_jurnal = d.nomor_jurnal "
      "WHERE d.kode_akun = ? AND j.tanggal BETWEEN ? AND ? ORDER BY j.tanggal, j.jam, d.id_detail",
      {kode_akun, tgl_awal, tgl_akhir}));
}

}  // namespace zenvaro::repository

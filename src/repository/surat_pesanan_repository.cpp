/*
 * Stores purchase orders as a header with lines, reads them back for lists and details, and moves
 * them through receipt, closing and deletion. Work on an existing order inside a transaction
 * starts with kunci_surat_pesanan, whose header lock keeps the later plain reads true until the
 * commit. A receipt then finds the drug's lines, raises their received quantity, counts the lines
 * still short and sets the status from that. A deletion first reads the received total and the
 * receipts citing the order, then removes lines and header.
 */
#include "repository/surat_pesanan_repository.hpp"

#include "db/columns.hpp"
#include "db/row_reader.hpp"
#include "util/try.hpp"

namespace zenvaro::repository {

// The columns and joins that the list and the detail's header share.
#define ZV_KEPALA_SP                                                                                \
  "SELECT sp.nomor_sp, DATE_FORMAT(sp.tanggal_sp, '%Y-%m-%d') AS tanggal_sp, sp.id_supplier, "      \
  "s.nama_supplier, sp.jenis_sp, sp.id_apoteker, p.nama_lengkap AS nama_apoteker, sp.status, sp.catatan"
// Joined to its neighbours by literal concatenation: the leading space is needed because the
// column list before it ends without one, and the WHERE or ORDER BY after it brings its own.
#define ZV_SUMBER_SP                                          \
  " FROM surat_pesanan sp "                                   \
  "JOIN supplier s ON sp.id_supplier = s.id_supplier "        \
  "JOIN pengguna p ON sp.id_apoteker = p.id_pengguna"

// The first failing insert returns at once and leaves the rows already written to the caller's
// transaction, which must be rolled back to avoid a partial order.
db::Result<void> simpan_surat_pesanan(db::Transaction& tx, std::string_view nomor_sp, std::string_view id_supplier,
                                      std::string_view id_apoteker, const model::BuatSpRequest& req) {
  ZV_TRY_VOID(tx->execute("INSERT INTO surat_pesanan (nomor_sp, tanggal_sp, id_supplier, jenis_sp, id_apoteker, "
                          "status, catatan) VALUES (?, CURRENT_DATE(), ?, ?, ?, ?, ?)",
                          {nomor_sp, id_supplier, req.jenis_sp, id_apoteker, model::kSpTerkirim,
                           db::opt(req.catatan)}));
  for (const auto& item : req.items)
    ZV_TRY_VOID(tx->execute("INSERT INTO detail_surat_pesanan (nomor_sp, id_obat, id_satuan, jumlah_pesan, "
                            "jumlah_diterima, catatan) VALUES (?, ?, ?, ?, 0, ?)",
                            {nomor_sp, item.id_obat, item.id_satuan, item.jumlah, db::opt(item.catatan)}));
  return {};
}

// The scalar subquery counts the lines without joining them, so an order with no lines is still
// listed, with total_item 0.
db::Result<std::vector<model::SuratPesananRow>> daftar_surat_pesanan(db::Executor sql, std::int64_t batas) {
  return db::read_all<model::SuratPesananRow>(sql.fetch_all(
      ZV_KEPALA_SP ", CAST((SELECT COUNT(*) FROM detail_surat_pesanan d WHERE d.nomor_sp = sp.nomor_sp) AS SIGNED) "
                   "AS total_item" ZV_SUMBER_SP " ORDER BY sp.tanggal_sp DESC, sp.dibuat_pada DESC LIMIT ?",
      {batas}));
}

// Fills the header only; the lines come from daftar_detail_surat_pesanan by the same number.
db::Result<std::optional<model::SuratPesananDetailResponse>> ambil_surat_pesanan(db::Executor sql,
                                                                                 std::string_view nomor_sp) {
  return db::read_optional<model::SuratPesananDetailResponse>(
      sql.fetch_optional(ZV_KEPALA_SP ZV_SUMBER_SP " WHERE sp.nomor_sp = ?", {nomor_sp}));
}

// sisa_pesan is worked out per line on each read: 10 ordered and 4 received give 6, with no clamp
// at 0. harga_beli_terakhir is the unit's present purchase price, not one kept with the order.
db::Result<std::vector<model::DetailSpRow>> daftar_detail_surat_pesanan(db::Executor sql, std::string_view nomor_sp) {
  return db::read_all<model::DetailSpRow>(sql.fetch_all(
      "SELECT d.id_detail, d.nomor_sp, d.id_obat, o.nama_obat, d.id_satuan, so.nama_satuan, so.faktor_kali, "
      "(d.jumlah_pesan + 0.0) AS jumlah_pesan, (d.jumlah_diterima + 0.0) AS jumlah_diterima, "
      "((d.jumlah_pesan - d.jumlah_diterima) + 0.0) AS sisa_pesan, (so.harga_beli + 0.0) AS harga_beli_terakhir, "
      "d.catatan FROM detail_surat_pesanan d "
      "JOIN obat o ON d.id_obat = o.id_obat JOIN satuan_obat so ON d.id_satuan = so.id_satuan "
      "WHERE d.nomor_sp = ? ORDER BY d.id_detail ASC",
      {nomor_sp}));
}

#undef ZV_KEPALA_SP
#undef ZV_SUMBER_SP

// Overwrites whatever status the order had and leaves the lines alone, so an order can be closed
// while quantities are still short.
db::Result<std::uint64_t> tutup_surat_pesanan(db::Executor sql, std::string_view nomor_sp) {
  ZV_TRY(auto r, sql.execute("UPDATE surat_pesanan SET status = ? WHERE nomor_sp = ?", {model::kSpSelesai, nomor_sp}));
  return r.affected_rows;
}

db::Result<std::optional<model::SuratPesananTerkunci>> kunci_surat_pesanan(db::Transaction& tx, std::string_view nomor_sp) {
  ZV_TRY(auto row, tx->fetch_optional("SELECT nomor_sp, status FROM surat_pesanan WHERE nomor_sp = ? FOR UPDATE",
                                      {nomor_sp}));
  if (!row) return std::optional<model::SuratPesananTerkunci>{};
  ZV_TRY(auto nomor, row->get<std::string>("nomor_sp"));
  ZV_TRY(auto status, row->get<std::string>("status"));
  return std::optional<model::SuratPesananTerkunci>{model::SuratPesananTerkunci{std::move(nomor), std::move(status)}};
}

db::Result<double> total_diterima_surat_pesanan(db::Transaction& tx, std::string_view nomor_sp) {
  // SUM over no rows is NULL; IFNULL turns that into 0, so an order without lines reads as nothing
  // received.
  ZV_TRY(auto row, tx->fetch_one("SELECT IFNULL(SUM(jumlah_diterima), 0.0) + 0.0 AS total_terima "
                                 "FROM detail_surat_pesanan WHERE nomor_sp = ?",
                                 {nomor_sp}));
  return db::ambil_kolom_angka(row, "total_terima");
}

db::Result<std::int64_t> hitung_penerimaan_surat_pesanan(db::Transaction& tx, std::string_view nomor_sp) {
  ZV_TRY(auto row, tx->fetch_one("SELECT COUNT(*) AS cnt FROM penerimaan WHERE nomor_sp = ?", {nomor_sp}));
  return row.get<std::int64_t>("cnt");
}

db::Result<void> hapus_surat_pesanan(db::Transaction& tx, std::string_view nomor_sp) {
  // The ids are read without a lock, so the list stays complete only while the caller holds the
  // header's lock; a line added after this read would not be deleted.
  ZV_TRY(auto lines, tx->fetch_all("SELECT id_detail FROM detail_surat_pesanan WHERE nomor_sp = ?", {nomor_sp}));
  for (const auto& line : lines) {
    ZV_TRY(const std::int64_t id, line.get<std::int64_t>("id_detail"));
    ZV_TRY_VOID(tx->execute("DELETE FROM detail_surat_pesanan WHERE id_detail = ?", {id}));
  }
  // The header goes last, so no line is left pointing at a removed order. A number that matches
  // nothing succeeds without deleting.
  return db::discard(tx->execute("DELETE FROM surat_pesanan WHERE nomor_sp = ?", {nomor_sp}));
}

// One order can hold the same drug on several lines, for instance in different units, so the
// caller gets them all with id_satuan and chooses.
db::Result<std::vector<model::BarisSpPenerimaan>> baris_surat_pesanan_obat(db::Transaction& tx,
                                                                           std::string_view nomor_sp,
                                                                           std::string_view id_obat) {
  return db::read_all<model::BarisSpPenerimaan>(
      tx->fetch_all("SELECT dsp.id_detail, dsp.id_obat, dsp.id_satuan FROM detail_surat_pesanan dsp "
                    "WHERE dsp.nomor_sp = ? AND dsp.id_obat = ? ORDER BY dsp.id_detail ASC",
                    {nomor_sp, id_obat}));
}

// Added by the database to the stored value, so a second receipt builds on the first: 4 received
// plus 6 gives 10. There is no upper bound at jumlah_pesan.
db::Result<void> tambah_diterima_surat_pesanan(db::Transaction& tx, std::int64_t id_detail, double jumlah) {
  return db::discard(tx->execute(
      "UPDATE detail_surat_pesanan SET jumlah_diterima = jumlah_diterima + ? WHERE id_detail = ?", {jumlah, id_detail}));
}

// Compared line by line, so a surplus on one line does not cover another: 12 received of 10 and 3
// of 5 gives 1, although both totals are 15. An order without lines gives 0.
db::Result<std::int64_t> hitung_baris_surat_pesanan_kurang(db::Transaction& tx, std::string_view nomor_sp) {
  ZV_TRY(auto row, tx->fetch_one("SELECT COUNT(*) AS pending_count FROM detail_surat_pesanan "
                                 "WHERE nomor_sp = ? AND jumlah_diterima < jumlah_pesan",
                                 {nomor_sp}));
  return row.get<std::int64_t>("pending_count");
}

db::Result<void> setel_status_surat_pesanan(db::Transaction& tx, std::string_view nomor_sp, std::string_view status) {
  return db::discard(tx->execute("UPDATE surat_pesanan SET status = ? WHERE nomor_sp = ?", {status, nomor_sp}));
}

}  // namespace zenvaro::repository

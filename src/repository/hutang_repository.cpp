/*
 * Reads what is still owed on supplier receipts and records the payments made on them. The debt is
 * not stored: it is the receipt's total_netto less the sum of its payment rows. To pay, a caller
 * locks the receipt with kunci_penerimaan_hutang, sums earlier payments with total_dibayar_hutang,
 * inserts the new one and sets the status, all in one transaction.
 */
#include "repository/hutang_repository.hpp"

#include "db/columns.hpp"
#include "db/row_reader.hpp"
#include "util/try.hpp"

namespace zenvaro::repository {

db::Result<std::vector<model::HutangRow>> daftar_hutang(db::Executor sql) {
  // The LEFT JOIN keeps receipts without payments, whose NULL sum COALESCE turns into 0. A total
  // of 100000 with payments of 30000 and 20000 shows 50000 paid and 50000 owed. The limit is in
  // HAVING because it tests a sum, and 0.001 leaves out tiny remainders. sisa_hari is negative
  // once the due date has passed.
  return db::read_all<model::HutangRow>(sql.fetch_all(
      "SELECT p.nomor_penerimaan, p.nomor_faktur_supplier, s.nama_supplier, "
      "DATE_FORMAT(p.tanggal_faktur, '%Y-%m-%d') AS tanggal_faktur, "
      "DATE_FORMAT(p.tanggal_jatuh_tempo, '%Y-%m-%d') AS tanggal_jatuh_tempo, "
      "(p.total_netto + 0.0) AS total_netto, COALESCE(SUM(phs.nominal_bayar), 0) + 0.0 AS sudah_bayar, "
      "(p.total_netto - COALESCE(SUM(phs.nominal_bayar), 0)) + 0.0 AS sisa_hutang, "
      "DATEDIFF(p.tanggal_jatuh_tempo, CURRENT_DATE()) AS sisa_hari, p.status_pembayaran "
      "FROM penerimaan p JOIN supplier s ON p.id_supplier = s.id_supplier "
      "LEFT JOIN pembayaran_hutang_supplier phs ON p.nomor_penerimaan = phs.nomor_penerimaan "
      "WHERE p.status_pembayaran != 'lunas' AND p.jenis_pembayaran = 'hutang' "
      "GROUP BY p.nomor_penerimaan, p.nomor_faktur_supplier, s.nama_supplier, p.tanggal_faktur, "
      "p.tanggal_jatuh_tempo, p.total_netto, p.status_pembayaran "
      "HAVING sisa_hutang > 0.001 ORDER BY p.tanggal_jatuh_tempo ASC"));
}

db::Result<std::vector<model::RiwayatBayarHutangRow>> daftar_riwayat_bayar_hutang(db::Executor sql,
                                                                                  std::string_view nomor_penerimaan) {
  // A receipt without payments, or an unknown number, gives an empty list.
  return db::read_all<model::RiwayatBayarHutangRow>(sql.fetch_all(
      "SELECT phs.nomor_bayar, phs.nomor_penerimaan, DATE_FORMAT(phs.tanggal_bayar, '%Y-%m-%d') AS tanggal_bayar, "
      "TIME_FORMAT(phs.jam_bayar, '%H:%i:%s') AS jam_bayar, (phs.nominal_bayar + 0.0) AS nominal_bayar, "
      "phs.kode_akun_kas, ak.nama_akun AS nama_akun_kas, p.nama_lengkap AS nama_petugas, phs.catatan "
      "FROM pembayaran_hutang_supplier phs JOIN akun_keuangan ak ON phs.kode_akun_kas = ak.kode_akun "
      "JOIN pengguna p ON phs.id_pengguna = p.id_pengguna WHERE phs.nomor_penerimaan = ? "
      "ORDER BY phs.tanggal_bayar DESC, phs.jam_bayar DESC",
      {nomor_penerimaan}));
}

db::Result<std::optional<model::PenerimaanHutangTerkunci>> kunci_penerimaan_hutang(db::Transaction& tx,
                                                                                  std::string_view nomor_penerimaan) {
  // Take this lock before summing the payments: a second payer of the same receipt waits here,
  // whereas a sum read earlier could miss the payment being made.
  return db::read_optional<model::PenerimaanHutangTerkunci>(tx->fetch_optional(
      "SELECT nomor_penerimaan, nomor_faktur_supplier, (total_netto + 0.0) AS total_netto, status_pembayaran "
      "FROM penerimaan WHERE nomor_penerimaan = ? LIMIT 1 FOR UPDATE",
      {nomor_penerimaan}));
}

db::Result<double> total_dibayar_hutang(db::Transaction& tx, std::string_view nomor_penerimaan) {
  // A SUM without GROUP BY returns exactly one row even when nothing matches, so fetch_one fits
  // and the total is then 0.
  ZV_TRY(auto row, tx->fetch_one("SELECT COALESCE(SUM(nominal_bayar), 0) + 0.0 AS total_dibayar "
                                 "FROM pembayaran_hutang_supplier WHERE nomor_penerimaan = ?",
                                 {nomor_penerimaan}));
  return db::ambil_kolom_angka(row, "total_dibayar");
}

db::Result<void> setel_status_pembayaran(db::Transaction& tx, std::string_view nomor_penerimaan,
                                         std::string_view status) {
  // The status is stored as given, not derived from the payments. 'lunas' takes the receipt off
  // daftar_hutang.
  return db::discard(tx->execute("UPDATE penerimaan SET status_pembayaran = ? WHERE nomor_penerimaan = ?",
                                 {status, nomor_penerimaan}));
}

db::Result<void> simpan_pembayaran_hutang(db::Transaction& tx, const model::PembayaranHutangBaru& b) {
  // Adds the payment row only; the receipt's status is left to setel_status_pembayaran.
  return db::discard(tx->execute(
      "INSERT INTO pembayaran_hutang_supplier (nomor_bayar, nomor_penerimaan, tanggal_bayar, jam_bayar, "
      "nominal_bayar, kode_akun_kas, id_pengguna, catatan) VALUES (?, ?, CURRENT_DATE(), CURRENT_TIME(), ?, ?, ?, ?)",
      {b.nomor_bayar, b.nomor_penerimaan, b.nominal_bayar, b.kode_akun_kas, b.id_pengguna, db::opt(b.catatan)}));
}

}  // namespace zenvaro::repository

/*
 * Reads and writes what customers still owe on sales. One query lists the open and credit sales
 * without taking a lock. The other calls serve a payment inside a transaction: lock the sale, sum
 * what already counts against it, insert the payment, then mark the sale paid. None of them
 * compares the amounts, so deciding whether the sale is covered rests with the caller.
 */
#include "repository/piutang_repository.hpp"

#include "db/row_reader.hpp"
#include "util/try.hpp"

namespace zenvaro::repository {

// The sums of a sale's payments and of its returns set against the receivable; `p` is
// the sale.
#define ZV_SUDAH_BAYAR \
  "(SELECT COALESCE(SUM(b.nominal_bayar), 0) FROM pembayaran_piutang b WHERE b.nomor_nota = p.nomor_nota)"
// Returns refunded in another way do not lower the debt. SUM over no rows is NULL, so without
// COALESCE the whole remainder would be NULL.
#define ZV_POTONG_RETUR                                                                       \
  "(SELECT COALESCE(SUM(r.total_retur), 0) FROM retur_penjualan r WHERE r.nomor_nota = p.nomor_nota " \
  "AND r.metode_pengembalian IN ('potong_nota', 'potong_piutang'))"

db::Result<std::vector<model::PiutangRow>> daftar_piutang(db::Executor sql) {
  // With a net total of 100000, payments of 30000 and a 'potong_nota' return of 20000,
  // sisa_piutang is 50000. A 'tempo' sale stays listed after it becomes 'lunas'.
  return db::read_all<model::PiutangRow>(sql.fetch_all(
      "SELECT p.nomor_nota, DATE_FORMAT(p.tanggal_waktu, '%Y-%m-%d %H:%i') AS tanggal_waktu, "
      "CASE WHEN CHAR_LENGTH(p.nama_pasien) > 0 THEN p.nama_pasien "
      "ELSE COALESCE(pl.nama_pelanggan, 'Pasien Umum') END AS nama_pelanggan, "
      "p.total_netto + 0.0 AS total_piutang, " ZV_SUDAH_BAYAR " + 0.0 AS sudah_bayar, "
      "p.total_netto - " ZV_SUDAH_BAYAR " - " ZV_POTONG_RETUR " + 0.0 AS sisa_piutang, "
      "DATE_FORMAT(p.tanggal_jatuh_tempo, '%Y-%m-%d') AS tanggal_jatuh_tempo, p.status_pembayaran "
      "FROM penjualan p LEFT JOIN pelanggan pl ON pl.id_pelanggan = p.id_pelanggan "
      "WHERE p.status = 'selesai' AND (p.status_pembayaran = 'belum_lunas' OR p.metode_pembayaran = 'tempo') "
      "ORDER BY p.tanggal_jatuh_tempo ASC, p.tanggal_waktu DESC"));
}

db::Result<std::optional<model::NotaPiutang>> kunci_nota_piutang(db::Transaction& tx, std::string_view nomor_nota) {
  return db::read_optional<model::NotaPiutang>(tx->fetch_optional(
      "SELECT nomor_nota, id_pelanggan, total_netto + 0.0 AS total_netto, status_pembayaran FROM penjualan "
      "WHERE nomor_nota = ? LIMIT 1 FOR UPDATE",
      {nomor_nota}));
}

db::Result<model::PelunasanNota> ambil_pelunasan_nota(db::Transaction& tx, std::string_view nomor_nota) {
  // A SELECT without FROM yields exactly one row, so fetch_one fits even a sale with no payments.
  // Keep the return filter equal to ZV_POTONG_RETUR, or the list and the payment would disagree on
  // the remainder.
  ZV_TRY(auto row, tx->fetch_one(
                       "SELECT (SELECT COALESCE(SUM(nominal_bayar), 0) FROM pembayaran_piutang WHERE nomor_nota = ?) "
                       "+ 0.0 AS sudah_bayar, (SELECT COALESCE(SUM(total_retur), 0) FROM retur_penjualan "
                       "WHERE nomor_nota = ? AND metode_pengembalian IN ('potong_nota', 'potong_piutang')) "
                       "+ 0.0 AS potong_retur",
                       {nomor_nota, nomor_nota}));
  return db::read_row<model::PelunasanNota>(row);
}
#undef ZV_SUDAH_BAYAR
#undef ZV_POTONG_RETUR

db::Result<void> simpan_pembayaran_piutang(db::Transaction& tx, const model::PembayaranPiutangBaru& p) {
  return db::discard(tx->execute(
      "INSERT INTO pembayaran_piutang (nomor_bayar, nomor_nota, tanggal_bayar, jam_bayar, nominal_bayar, "
      "kode_akun_kas, id_pengguna, catatan) VALUES (?, ?, CURRENT_DATE(), CURRENT_TIME(), ?, ?, ?, ?)",
      {p.nomor_bayar, p.nomor_nota, p.nominal_bayar, p.kode_akun_kas, p.id_pengguna, db::opt(p.catatan)}));
}

db::Result<void> lunaskan_penjualan(db::Transaction& tx, std::string_view nomor_nota) {
  // The row count is dropped, so a number that matches no sale also succeeds.
  return db::discard(
      tx->execute("UPDATE penjualan SET status_pembayaran = 'lunas' WHERE nomor_nota = ?", {nomor_nota}));
}

}  // namespace zenvaro::repository

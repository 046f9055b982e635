/*
 * Writes a goods receipt and the unit prices that follow from it, and lists past receipts. The
 * writes share the caller's transaction, so an error in a later step can still roll back header,
 * lines and prices together. Each line repeats the header's nomor_penerimaan, and the factor list
 * supplies the id_satuan values that both price setters take.
 */
#include "repository/penerimaan_repository.hpp"

#include "db/row_reader.hpp"
#include "util/try.hpp"

namespace zenvaro::repository {

db::Result<void> simpan_header_penerimaan(db::Transaction& tx, const model::PenerimaanBaru& h) {
  // Values bind by position, so a new column needs its placeholder and its value at the same place
  // in all three lists.
  return db::discard(tx->execute(
      "INSERT INTO penerimaan (nomor_penerimaan, nomor_faktur_supplier, nomor_sp, id_supplier, tanggal_faktur, "
      "tanggal_jatuh_tempo, total_bruto, diskon_nominal, ppn_persen, ppn_nominal, total_netto, status_pembayaran, "
      "jenis_pembayaran, kode_akun_kas, id_pengguna, catatan) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {h.nomor_penerimaan, h.nomor_faktur_supplier, db::opt(h.nomor_sp), h.id_supplier, h.tanggal_faktur,
       h.tanggal_jatuh_tempo, h.total.total_bruto, h.total.diskon_nominal, h.total.ppn_persen, h.total.ppn_nominal,
       h.total.total_netto, h.status_pembayaran, h.jenis_pembayaran, db::opt(h.kode_akun_kas), h.id_pengguna,
       db::opt(h.catatan)}));
}

db::Result<void> simpan_detail_penerimaan(db::Transaction& tx, const model::DetailPenerimaanBaru& d) {
  // total_satuan_dasar and subtotal are stored as the caller worked them out; the statement does
  // not check them against quantity, factor and price.
  return db::discard(tx->execute(
      "INSERT INTO detail_penerimaan (nomor_penerimaan, id_obat, id_satuan, jumlah_beli, jumlah_bonus, faktor_kali, "
      "total_satuan_dasar, harga_beli, diskon_persen, subtotal, nomor_batch, tanggal_kadaluarsa) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {d.nomor_penerimaan, d.id_obat, d.id_satuan, d.jumlah_beli, d.jumlah_bonus, d.faktor_kali,
       d.total_satuan_dasar, d.harga_beli, d.diskon_persen, d.subtotal, d.nomor_batch, d.tanggal_kadaluarsa}));
}

db::Result<std::vector<model::FaktorSatuanRow>> daftar_faktor_satuan_obat(db::Transaction& tx,
                                                                          std::string_view id_obat) {
  return db::read_all<model::FaktorSatuanRow>(
      tx->fetch_all("SELECT id_satuan, faktor_kali FROM satuan_obat WHERE id_obat = ?", {id_obat}));
}

db::Result<void> setel_harga_beli_satuan(db::Transaction& tx, std::int32_t id_satuan, double harga_beli) {
  // The values follow the order of the placeholders, price before id, which is the reverse of the
  // parameter order.
  return db::discard(
      tx->execute("UPDATE satuan_obat SET harga_beli = ? WHERE id_satuan = ?", {harga_beli, id_satuan}));
}

db::Result<void> setel_harga_jual_satuan(db::Transaction& tx, std::int32_t id_satuan,
                                         const std::array<double, 4>& h) {
  // One statement over the unit's tier rows, in key order like every writer of them.
  return db::discard(tx->execute(
      "UPDATE harga_satuan_obat SET harga_jual = CASE id_jenis_harga WHEN 'UMUM' THEN ? WHEN 'GROSIR' THEN ? "
      "WHEN 'MITRA' THEN ? ELSE ? END WHERE id_satuan = ? AND id_jenis_harga IN ('UMUM', 'GROSIR', 'MITRA', "
      "'KARYAWAN')",
      {h[0], h[1], h[2], h[3], id_satuan}));
}

db::Result<std::vector<model::RiwayatPenerimaanRow>> daftar_penerimaan(db::Executor sql, std::int32_t batas) {
  // Newest is judged by dibuat_pada, not by the invoice date, and receipts with an equal
  // dibuat_pada have no fixed order between them.
  return db::read_all<model::RiwayatPenerimaanRow>(sql.fetch_all(
      "SELECT p.nomor_penerimaan, p.nomor_faktur_supplier, s.nama_supplier, "
      "DATE_FORMAT(p.tanggal_faktur, '%Y-%m-%d') AS tanggal_faktur, "
      "DATE_FORMAT(p.tanggal_jatuh_tempo, '%Y-%m-%d') AS tanggal_jatuh_tempo, (p.total_netto + 0.0) AS total_netto, "
      "p.status_pembayaran, p.jenis_pembayaran FROM penerimaan p JOIN supplier s ON p.id_supplier = s.id_supplier "
      "ORDER BY p.dibuat_pada DESC LIMIT ?",
      {batas}));
}

}  // namespace zenvaro::repository

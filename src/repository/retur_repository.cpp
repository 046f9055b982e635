/*
 * Gives a sales return its view of the sale and stores the result. Within one transaction the
 * sale's header is locked first, then its lines are read with the quantities earlier returns took,
 * and last the new return's header and detail rows are inserted. Quantities and money are stored
 * as the caller computed them.
 */
#include "repository/retur_repository.hpp"

#include "db/row_reader.hpp"

namespace zenvaro::repository {

db::Result<std::optional<model::HeaderNotaReturRow>> kunci_header_nota_retur(db::Transaction& tx,
                                                                            std::string_view nomor_nota) {
  // A NULL payment status is read as 'lunas', so the caller never sees a missing one.
  return db::read_optional<model::HeaderNotaReturRow>(
      tx->fetch_optional("SELECT nomor_nota, COALESCE(status_pembayaran, 'lunas') AS status_pembayaran, "
                         "total_bruto + 0.0 AS total_bruto, pembulatan + 0.0 AS pembulatan "
                         "FROM penjualan WHERE nomor_nota = ? FOR UPDATE",
                         {nomor_nota}));
}

db::Result<std::vector<model::DetailNotaReturRow>> ambil_detail_nota_retur(db::Transaction& tx,
                                                                          std::string_view nomor_nota) {
  // The number is bound twice: first inside the joined subquery, then in the WHERE. The returned
  // quantity is per drug and batch, so two lines of 10 and 5 sharing both, with 3 returned, each
  // show 3.
  return db::read_all<model::DetailNotaReturRow>(tx->fetch_all(
      "SELECT d.id_obat, d.id_batch, d.jumlah + 0.0 AS jumlah_asli, "
      "COALESCE(rr.jumlah_diretur, 0.0) + 0.0 AS jumlah_diretur, d.faktor_kali, d.harga_satuan + 0.0 AS harga_satuan "
      "FROM detail_penjualan d "
      ZV_SQL_RETUR_PER_OBAT_BATCH
      "WHERE d.nomor_nota = ?",
      {nomor_nota, nomor_nota}));
}

db::Result<void> simpan_header_retur(db::Transaction& tx, const model::ReturBaru& h) {
  const auto& r = h.req;
  // The rounding share is kept apart from total_retur; the shift's cash figure adds the two.
  return db::discard(tx->execute(
      "INSERT INTO retur_penjualan (nomor_retur_jual, tanggal_waktu, id_sesi, nomor_nota, id_pelanggan, total_retur, "
      "bagian_pembulatan, metode_pengembalian, id_pengguna, alasan) VALUES (?, NOW(), ?, ?, ?, ?, ?, ?, ?, ?)",
      {h.nomor_retur_jual, db::opt(h.id_sesi), h.nomor_nota, db::opt(h.id_pelanggan), h.uang.total_retur,
       h.uang.bagian_pembulatan, r.metode_pengembalian, h.id_pengguna, r.alasan}));
}

db::Result<void> simpan_detail_retur(db::Transaction& tx, const model::DetailReturBaru& d) {
  // The next return of the same sale finds this jumlah through ZV_SQL_RETUR_PER_OBAT_BATCH.
  return db::discard(tx->execute(
      "INSERT INTO detail_retur_penjualan (nomor_retur_jual, id_obat, id_satuan, id_batch, jumlah, faktor_kali, "
      "jumlah_satuan_dasar, harga_satuan, subtotal) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {d.nomor_retur_jual, d.id_obat, d.id_satuan, d.id_batch, d.jumlah, d.faktor_kali, d.jumlah_satuan_dasar,
       d.harga_satuan, d.subtotal}));
}

}  // namespace zenvaro::repository

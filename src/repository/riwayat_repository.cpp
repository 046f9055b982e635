/*
 * Runs the lock-free queries behind the sales history, the list of returns and the sales figures.
 * Each call is a single statement whose rows are mapped straight to model structs, with limits and
 * day counts bound as parameters.
 */
#include "repository/riwayat_repository.hpp"

#include "db/row_reader.hpp"

namespace zenvaro::repository {

db::Result<std::vector<model::RiwayatPenjualanRow>> daftar_riwayat_penjualan(db::Executor sql, std::int64_t limit,
                                                                             std::int64_t offset) {
  // The binding order follows LIMIT, then OFFSET. For a net total of 100000, returns of 0 give
  // 'normal', 40000 'retur_sebagian' and 100000 'retur_penuh'.
  return db::read_all<model::RiwayatPenjualanRow>(sql.fetch_all(kSqlRiwayatPenjualan, {limit, offset}));
}

db::Result<std::vector<model::ReturPenjualanRow>> daftar_retur_penjualan(db::Executor sql, std::int32_t batas) {
  // The LEFT JOIN keeps a return whose user row is gone, with a NULL nama_petugas.
  return db::read_all<model::ReturPenjualanRow>(sql.fetch_all(
      "SELECT r.nomor_retur_jual, DATE_FORMAT(r.tanggal_waktu, '%Y-%m-%d %H:%i') AS tanggal_waktu, r.nomor_nota, "
      "r.total_retur + 0.0 AS total_retur, r.metode_pengembalian, r.alasan, u.nama_lengkap AS nama_petugas "
      "FROM retur_penjualan r LEFT JOIN pengguna u ON u.id_pengguna = r.id_pengguna "
      "ORDER BY r.tanggal_waktu DESC LIMIT ?",
      {batas}));
}

db::Result<std::vector<model::PenjualanHarianRow>> ambil_penjualan_harian(db::Executor sql, std::int64_t hari) {
  // The range starts hari days before today, so 6 covers seven dates including today. A date
  // without completed sales has no row.
  return db::read_all<model::PenjualanHarianRow>(sql.fetch_all(
      "SELECT DATE_FORMAT(tanggal_waktu, '%Y-%m-%d') AS tanggal, COUNT(*) AS jumlah_transaksi, "
      "SUM(total_netto + 0.0) AS total_omset FROM penjualan "
      "WHERE tanggal_waktu >= DATE_SUB(CURRENT_DATE(), INTERVAL ? DAY) AND status = 'selesai' "
      "GROUP BY DATE_FORMAT(tanggal_waktu, '%Y-%m-%d') ORDER BY tanggal ASC",
      {hari}));
}

db::Result<std::vector<model::TopObatRow>> ambil_top_obat(db::Executor sql, std::int64_t batas) {
  // Quantities are summed in base units, so different selling units add up. One nota taking 6 and
  // 4 from two batches adds 10 to total_terjual but 1 to jumlah_transaksi.
  return db::read_all<model::TopObatRow>(sql.fetch_all(
      "SELECT dp.id_obat, COALESCE(o.nama_obat, '') AS nama_obat, "
      "SUM(dp.jumlah_satuan_dasar + 0.0) AS total_terjual, COUNT(DISTINCT dp.nomor_nota) AS jumlah_transaksi, "
      "SUM(dp.subtotal + 0.0) AS total_omset "
      "FROM detail_penjualan dp JOIN obat o ON o.id_obat = dp.id_obat "
      "JOIN penjualan p ON p.nomor_nota = dp.nomor_nota "
      "WHERE p.tanggal_waktu >= DATE_SUB(CURRENT_DATE(), INTERVAL 30 DAY) AND p.status = 'selesai' "
      "GROUP BY dp.id_obat, o.nama_obat ORDER BY total_terjual DESC LIMIT ?",
      {batas}));
}

}  // namespace zenvaro::repository

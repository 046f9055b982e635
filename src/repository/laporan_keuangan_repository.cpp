/*
 * Sums journal lines for the income figures and the balance sheet. Revenue counts credits less
 * debits, costs the reverse, so each is positive on its usual side. The cost-of-goods account is
 * picked by its code in total_hpp and left out of rincian_beban, so adding the two does not count
 * it twice.
 */
#include "repository/laporan_keuangan_repository.hpp"

#include "db/columns.hpp"
#include "db/row_reader.hpp"
#include "util/try.hpp"

namespace zenvaro::repository {

namespace {

db::Result<double> total(db::Executor sql, std::string_view q, db::Params params) {
  // An aggregate without GROUP BY yields exactly one row, so fetch_one finds one even for an empty
  // period. The query must name its column "total".
  ZV_TRY(auto row, sql.fetch_one(q, params));
  return db::ambil_kolom_angka(row, "total");
}

}  // namespace

db::Result<double> total_pendapatan(db::Executor sql, std::string_view tgl_awal, std::string_view tgl_akhir) {
  // Credits of 500 with a debit of 50 give 450. A start date after the end date matches nothing
  // and gives 0.
  return total(sql,
               "SELECT COALESCE(SUM(d.kredit - d.debet), 0) AS total FROM detail_jurnal d "
               "JOIN akun_keuangan a ON a.kode_akun = d.kode_akun JOIN jurnal j ON j.nomor_jurnal = d.nomor_jurnal "
               "WHERE a.kategori_akun = 'pendapatan' AND j.tanggal BETWEEN ? AND ?",
               {tgl_awal, tgl_akhir});
}

db::Result<double> total_hpp(db::Executor sql, std::string_view tgl_awal, std::string_view tgl_akhir) {
  return total(sql,
               "SELECT COALESCE(SUM(d.debet - d.kredit), 0) AS total FROM detail_jurnal d "
               "JOIN jurnal j ON j.nomor_jurnal = d.nomor_jurnal "
               "WHERE d.kode_akun = ? AND j.tanggal BETWEEN ? AND ?",
               {model::kAkunHpp, tgl_awal, tgl_akhir});
}

db::Result<std::vector<model::RincianBebanRow>> rincian_beban(db::Executor sql, std::string_view tgl_awal,
                                                              std::string_view tgl_akhir) {
  // The inner joins drop accounts without lines in the period. An account whose lines cancel out
  // still appears with 0, and one with more credits than debits is negative and sorts last.
  return db::read_all<model::RincianBebanRow>(sql.fetch_all(
      "SELECT a.kode_akun, a.nama_akun, SUM(d.debet - d.kredit) AS total_beban FROM detail_jurnal d "
      "JOIN akun_keuangan a ON a.kode_akun = d.kode_akun JOIN jurnal j ON j.nomor_jurnal = d.nomor_jurnal "
      "WHERE a.kategori_akun = 'beban' AND a.kode_akun <> ? AND j.tanggal BETWEEN ? AND ? "
      "GROUP BY a.kode_akun, a.nama_akun ORDER BY total_beban DESC",
      {model::kAkunHpp, tgl_awal, tgl_akhir}));
}

db::Result<std::vector<model::SaldoAkunNeraca>> ambil_saldo_neraca(db::Executor sql) {
  // The LEFT JOIN keeps accounts without lines, with both sums 0. Debits and credits are returned
  // apart, with posisi_normal beside them, so netting is left to the caller.
  return db::read_all<model::SaldoAkunNeraca>(sql.fetch_all(
      "SELECT a.kode_akun, a.nama_akun, a.kategori_akun, a.posisi_normal, a.parent_kode, a.is_header, "
      "COALESCE(SUM(d.debet), 0) AS total_debet, COALESCE(SUM(d.kredit), 0) AS total_kredit "
      "FROM akun_keuangan a LEFT JOIN detail_jurnal d ON d.kode_akun = a.kode_akun "
      "WHERE a.kategori_akun IN ('aset', 'kewajiban', 'ekuitas') AND a.status_aktif = 1 "
      "GROUP BY a.kode_akun, a.nama_akun, a.kategori_akun, a.posisi_normal, a.parent_kode, a.is_header "
      "ORDER BY a.kode_akun ASC"));
}

}  // namespace zenvaro::repository

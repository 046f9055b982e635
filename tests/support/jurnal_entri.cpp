/*
 * Reads journal entries back as text, leaving the joining and formatting to SQL so that a test has
 * a single value to compare.
 */
#include "support/jurnal_entri.hpp"

namespace zenvaro::testing {

std::string entri_jurnal(TestDatabase& db, const std::string& nomor_bukti) {
  return db.query_value(
      "SELECT CONCAT(j.keterangan, ' | ', j.id_pengguna, ' | ', GROUP_CONCAT(CONCAT_WS(',', d.kode_akun, d.debet, "
      "d.kredit) ORDER BY d.id_detail SEPARATOR ' / ')) FROM jurnal j JOIN detail_jurnal d ON d.nomor_jurnal = "
      "j.nomor_jurnal WHERE j.nomor_bukti = '" + nomor_bukti + "' GROUP BY j.nomor_jurnal");
}

// With no GROUP BY, the lines of all entries sharing nomor_bukti run together, and no match yields
// one NULL row instead of no row.
std::string baris_jurnal(TestDatabase& db, const std::string& nomor_bukti) {
  return db.query_value(
      "SELECT GROUP_CONCAT(CONCAT_WS(',', d.kode_akun, d.debet, d.kredit) ORDER BY d.id_detail SEPARATOR ' / ') FROM "
      "jurnal j JOIN detail_jurnal d ON d.nomor_jurnal = j.nomor_jurnal WHERE j.nomor_bukti = '" + nomor_bukti + "'");
}

// The LEFT JOIN keeps entries without lines; their sums are NULL, which <> never matches, hence
// the separate COUNT test.
std::string jurnal_tidak_seimbang(TestDatabase& db) {
  return db.query_value(
      "SELECT COUNT(*) FROM (SELECT j.nomor_jurnal FROM jurnal j LEFT JOIN detail_jurnal d ON d.nomor_jurnal = "
      "j.nomor_jurnal GROUP BY j.nomor_jurnal HAVING COUNT(d.id_detail) = 0 OR SUM(d.debet) <> SUM(d.kredit)) t");
}

}  // namespace zenvaro::testing

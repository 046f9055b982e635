/*
 * One SQL query does the whole comparison, and its result comes back through query_value as a
 * single text.
 */
#include "support/stok_invariant.hpp"

namespace zenvaro::testing {

std::string stok_tidak_konsisten(TestDatabase& db) {
  // GROUP_CONCAT gives NULL when no drug matches, which IFNULL turns into the empty text. A drug
  // without counting batches compares against 0, and one without a card is judged on its batches
  // alone.
  return db.query_value(
      "SELECT IFNULL(GROUP_CONCAT(CONCAT(o.id_obat, ': stok ', o.stok_sekarang, ', batch ', IFNULL(b.jumlah, 0), "
      "', kartu ', IFNULL(c.saldo_akhir, '-')) ORDER BY o.id_obat SEPARATOR '\\n'), '') "
      "FROM obat o "
      "LEFT JOIN (SELECT id_obat, SUM(sisa_stok) AS jumlah FROM batch_obat "
      "           WHERE status_batch = 'aktif' AND status_aktif = 1 GROUP BY id_obat) b ON b.id_obat = o.id_obat "
      "LEFT JOIN (SELECT k.id_obat, k.jenis_mutasi, k.saldo_akhir FROM kartu_stok k "
      "           JOIN (SELECT MAX(id_kartu) AS id_kartu FROM kartu_stok GROUP BY id_obat) t "
      "           ON t.id_kartu = k.id_kartu) c ON c.id_obat = o.id_obat "
      "WHERE o.stok_sekarang <> IFNULL(b.jumlah, 0) "
      "   OR (c.jenis_mutasi IS NOT NULL AND c.jenis_mutasi <> 'penjualan' AND c.saldo_akhir <> o.stok_sekarang)");
}

}  // namespace zenvaro::testing

/*
 * Reads a customer's credit figures under a row lock and raises or lowers the outstanding amount,
 * all on the caller's transaction. The updates compute from the stored value, and calling the
 * locked read first keeps other transactions from changing it in between.
 */
#include "repository/pelanggan_repository.hpp"

#include "db/row_reader.hpp"

namespace zenvaro::repository {

db::Result<std::optional<model::PlafonPelangganRow>> kunci_plafon_pelanggan(db::Transaction& tx,
                                                                           std::string_view id_pelanggan) {
  return db::read_optional<model::PlafonPelangganRow>(
      tx->fetch_optional("SELECT plafon_piutang + 0.0 AS plafon, sisa_piutang + 0.0 AS sisa, id_pelanggan FROM pelanggan "
                         "WHERE id_pelanggan = ? LIMIT 1 FOR UPDATE",
                         {id_pelanggan}));
}

db::Result<void> tambah_piutang_pelanggan(db::Transaction& tx, double jumlah, std::string_view id_pelanggan) {
  return db::discard(
      tx->execute("UPDATE pelanggan SET sisa_piutang = sisa_piutang + ? WHERE id_pelanggan = ?", {jumlah, id_pelanggan}));
}

db::Result<void> kurangi_piutang_pelanggan(db::Transaction& tx, double jumlah, std::string_view id_pelanggan) {
  // Taking 70 off an outstanding 50 gives GREATEST(0.00, -20), so 0.00 is stored.
  return db::discard(tx->execute(
      "UPDATE pelanggan SET sisa_piutang = GREATEST(0.00, sisa_piutang - ?) WHERE id_pelanggan = ?",
      {jumlah, id_pelanggan}));
}

}  // namespace zenvaro::repository

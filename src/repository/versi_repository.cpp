/*
 * Raises the versi counter of one session, unit or account row inside the caller's transaction.
 * The database adds 1 to the stored value, and an id that matches no row changes nothing and is no
 * error.
 */
#include "repository/versi_repository.hpp"

namespace zenvaro::repository {

db::Result<void> naikkan_versi_sesi(db::Transaction& tx, std::int64_t id_sesi) {
  return db::discard(tx->execute("UPDATE sesi_kasir SET versi = versi + 1 WHERE id_sesi = ?", {id_sesi}));
}

db::Result<void> naikkan_versi_satuan(db::Transaction& tx, std::int32_t id_satuan) {
  return db::discard(tx->execute("UPDATE satuan_obat SET versi = versi + 1 WHERE id_satuan = ?", {id_satuan}));
}

db::Result<void> naikkan_versi_akun(db::Transaction& tx, std::string_view kode_akun) {
  return db::discard(tx->execute("UPDATE akun_keuangan SET versi = versi + 1 WHERE kode_akun = ?", {kode_akun}));
}

}  // namespace zenvaro::repository

/*
 * Records a money movement between two accounts, either strictly as new or as an upsert, with both
 * forms sharing one INSERT text and one binding function.
 */
#include "repository/kas_repository.hpp"

#include <string>

namespace zenvaro::repository {

namespace {
constexpr std::string_view kInsertMutasi =
    "INSERT INTO mutasi_kas_bank (nomor_mutasi, tanggal, jam, id_sesi, kode_akun_asal, kode_akun_tujuan, nominal, "
    "keterangan, id_pengguna) VALUES (?, CURRENT_DATE(), CURRENT_TIME(), ?, ?, ?, ?, ?, ?)";

// Fits both statements because each has the same seven placeholders: the upsert clause reuses the
// inserted values through VALUES() and adds none.
db::Result<void> tulis(db::Transaction& tx, std::string_view sql, const model::MutasiKasBaru& m) {
  return db::discard(tx->execute(sql, {m.nomor_mutasi, db::opt(m.id_sesi), m.kode_akun_asal, m.kode_akun_tujuan,
                                       m.nominal, m.keterangan, m.id_pengguna}));
}
}  // namespace

db::Result<void> simpan_mutasi_kas(db::Transaction& tx, const model::MutasiKasBaru& m) {
  return tulis(tx, kInsertMutasi, m);
}

db::Result<void> simpan_atau_ganti_mutasi_kas(db::Transaction& tx, const model::MutasiKasBaru& m) {
  // Replaces rather than adds: saving 100 and then 150 under one number leaves 150.
  static const std::string q = std::string(kInsertMutasi) +
                               " ON DUPLICATE KEY UPDATE nominal = VALUES(nominal), keterangan = VALUES(keterangan)";
  return tulis(tx, q, m);
}

}  // namespace zenvaro::repository

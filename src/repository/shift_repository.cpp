/*
 * Stores a cashier shift from opening to the acceptance of its deposit. A shift is inserted as
 * 'buka', and sales or returns recorded without one can be linked to it. While it is open its
 * totals are computed from the sales and returns; closing writes the final figures into the
 * shift's row, which the Z report then reads back. Transactions that depend on an open shift share
 * a lock on its row, while closing and deposit checks take it exclusively, so these lock calls
 * must come before the writes they protect.
 */
#include "repository/shift_repository.hpp"

#include "db/row_reader.hpp"
#include "util/try.hpp"

// The cash a return `r` of the sale `p` paid out: its total and its share of the sale's
// rounding, as stored with it, or for a return stored before the share was kept, as the
// return computes it (the ratio of the total to the sale's gross, at most 1, times the
// rounding, to whole rupiah, never taking the refund below 0).
#define ZV_SQL_PENGEMBALIAN_LACI                                                                    \
  "r.total_retur + COALESCE(r.bagian_pembulatan, CASE WHEN p.total_bruto > 0 THEN "                 \
  "GREATEST(-r.total_retur, ROUND(LEAST(1, r.total_retur / p.total_bruto) * p.pembulatan)) ELSE 0 END)"

namespace zenvaro::repository {

namespace {

// These one-column rows let read_optional and read_all map small queries; each query names or
// aliases its column after the field.
struct IdSesiRow {
  std::int64_t id_sesi = 0;
};
ZV_DESCRIBE_STRUCT(IdSesiRow, id_sesi)

struct StatusSesiRow {
  std::string status;
};
ZV_DESCRIBE_STRUCT(StatusSesiRow, status)

struct SaldoAwalRow {
  // The balance arrives as a db::Angka, and saldo_awal_dari unwraps its nilai to a plain double.
  db::Angka saldo_awal;
};
ZV_DESCRIBE_STRUCT(SaldoAwalRow, saldo_awal)

struct NomorRow {
  // Holds a sale's or a return's number: both unlinked-row queries alias their own column to nomor
  // and so share this type.
  std::string nomor;
};
ZV_DESCRIBE_STRUCT(NomorRow, nomor)

std::vector<std::string> nomor_dari(std::vector<NomorRow> rows) {
  std::vector<std::string> out;
  out.reserve(rows.size());
  // The rows are owned by this function, so their strings can be moved out instead of copied.
  for (auto& r : rows) out.push_back(std::move(r.nomor));
  return out;
}

// Turns a fetched row into a shift id for the lookups below. It takes the fetch's Result whole, so
// a failed query is passed on as an error, while a query that found no row succeeds with an empty
// optional.
db::Result<std::optional<std::int64_t>> id_sesi_dari(db::Result<std::optional<db::Row>> row) {
  ZV_TRY(auto sesi, db::read_optional<IdSesiRow>(std::move(row)));
  if (!sesi) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>{sesi->id_sesi};
}

// Same three outcomes as id_sesi_dari. The empty optional lets a caller tell an opening balance
// that was never entered from one entered as 0.
db::Result<std::optional<double>> saldo_awal_dari(db::Result<std::optional<db::Row>> row) {
  ZV_TRY(auto saldo, db::read_optional<SaldoAwalRow>(std::move(row)));
  if (!saldo) return std::optional<double>{};
  return std::optional<double>{saldo->saldo_awal.nilai};
}

}  // namespace

// Takes no lock, so the shift may be closed right after the answer; a transaction that relies on
// it staying open needs one of the locking calls. If several rows are open for the terminal, the
// highest id_sesi wins.
db::Result<std::optional<std::int64_t>> cari_sesi_kasir_aktif(db::Executor sql, std::string_view id_terminal) {
  return id_sesi_dari(sql.fetch_optional(
      "SELECT id_sesi FROM sesi_kasir WHERE id_terminal = ? AND status = 'buka' ORDER BY id_sesi DESC LIMIT 1",
      {id_terminal}));
}

// The shared lock can be held by many transactions at once but makes
// kunci_sesi_terminal_untuk_ditutup wait until they end. A sale or return that takes it first
// therefore cannot have the shift closed under it. The match is on terminal_buka, a column that
// neither simpan_sesi_kasir nor simpan_tutup_shift writes.
db::Result<std::optional<std::int64_t>> kunci_sesi_terminal_bersama(db::Transaction& tx, std::string_view id_terminal) {
  return id_sesi_dari(
      tx->fetch_optional("SELECT id_sesi FROM sesi_kasir WHERE terminal_buka = ? LOCK IN SHARE MODE", {id_terminal}));
}

// The exclusive lock waits for holders of the shared one and holds off new ones until the
// transaction ends. Take it before summing the shift, or a sale committed between the sum and the
// close would be left out of the stored totals.
db::Result<std::optional<std::int64_t>> kunci_sesi_terminal_untuk_ditutup(db::Transaction& tx,
                                                                         std::string_view id_terminal) {
  return id_sesi_dari(
      tx->fetch_optional("SELECT id_sesi FROM sesi_kasir WHERE terminal_buka = ? FOR UPDATE", {id_terminal}));
}

db::Result<bool> kunci_sesi_bersama(db::Transaction& tx, std::int64_t id_sesi) {
  // The status is read through the lock rather than from a snapshot, so a close that was committed
  // while this call waited is seen.
  ZV_TRY(auto row, db::read_optional<StatusSesiRow>(
                       tx->fetch_optional("SELECT status FROM sesi_kasir WHERE id_sesi = ? LOCK IN SHARE MODE", {id_sesi})));
  // False covers both an unknown id and a shift that is no longer open.
  return row && row->status == "buka";
}

// Lets the caller check both statuses before simpan_verifikasi_setoran, whose UPDATE tests
// neither. The exclusive lock keeps two verifications of one shift from both passing that check.
db::Result<std::optional<model::StatusSetoranSesi>> kunci_status_setoran(db::Transaction& tx, std::int64_t id_sesi) {
  return db::read_optional<model::StatusSetoranSesi>(tx->fetch_optional(
      "SELECT status, status_setoran FROM sesi_kasir WHERE id_sesi = ? FOR UPDATE", {id_sesi}));
}

db::Result<std::int64_t> simpan_sesi_kasir(db::Executor sql, std::string_view id_pengguna, std::string_view id_terminal,
                                           double saldo_awal, const std::optional<std::string>& catatan_operan) {
  // The opening balance is bound twice: before any sale, the expected closing balance equals the
  // cash the drawer started with.
  ZV_TRY(auto r, sql.execute("INSERT INTO sesi_kasir (id_pengguna, id_terminal, waktu_buka, saldo_awal_laci, "
                             "saldo_akhir_seharusnya, catatan_operan, status) VALUES (?, ?, NOW(), ?, ?, ?, 'buka')",
                             {id_pengguna, id_terminal, saldo_awal, saldo_awal, db::opt(catatan_operan)}));
  return static_cast<std::int64_t>(r.last_insert_id);
}

// Finds the user's sales of today that belong to no shift, for linking one by one with
// tautkan_penjualan_ke_sesi. The range is half open, so a sale at 00:00:00 tomorrow is outside it.
// Today follows the database session's clock, not the application's.
db::Result<std::vector<std::string>> penjualan_tanpa_sesi_hari_ini(db::Transaction& tx, std::string_view id_pengguna) {
  ZV_TRY(auto rows, db::read_all<NomorRow>(tx->fetch_all(
                        "SELECT nomor_nota AS nomor FROM penjualan WHERE id_pengguna = ? AND id_sesi IS NULL "
                        "AND tanggal_waktu >= CURDATE() AND tanggal_waktu < CURDATE() + INTERVAL 1 DAY",
                        {id_pengguna})));
  return nomor_dari(std::move(rows));
}

// The same window and condition as for sales, so both kinds of rows are picked up alike.
db::Result<std::vector<std::string>> retur_tanpa_sesi_hari_ini(db::Transaction& tx, std::string_view id_pengguna) {
  ZV_TRY(auto rows, db::read_all<NomorRow>(tx->fetch_all(
                        "SELECT nomor_retur_jual AS nomor FROM retur_penjualan WHERE id_pengguna = ? AND id_sesi IS NULL "
                        "AND tanggal_waktu >= CURDATE() AND tanggal_waktu < CURDATE() + INTERVAL 1 DAY",
                        {id_pengguna})));
  return nomor_dari(std::move(rows));
}

db::Result<void> tautkan_penjualan_ke_sesi(db::Transaction& tx, std::string_view nomor_nota, std::int64_t id_sesi) {
  // The NULL test is repeated here so that a sale linked since the list was read keeps its shift.
  // Such a skipped row still counts as success.
  return db::discard(tx->execute("UPDATE penjualan SET id_sesi = ? WHERE nomor_nota = ? AND id_sesi IS NULL",
                                 {id_sesi, nomor_nota}));
}

db::Result<void> tautkan_retur_ke_sesi(db::Transaction& tx, std::string_view nomor_retur_jual, std::int64_t id_sesi) {
  // Guarded like the sale's update: a return is linked once and never moved from one shift to
  // another.
  return db::discard(tx->execute("UPDATE retur_penjualan SET id_sesi = ? WHERE nomor_retur_jual = ? AND id_sesi IS NULL",
                                 {id_sesi, nomor_retur_jual}));
}

db::Result<std::optional<model::RingkasanShiftAktif>> ambil_ringkasan_shift_aktif(db::Executor sql,
                                                                                  std::int64_t id_sesi) {
  // Cash is what was handed over less the change: 100000 paid with 15000 returned counts as 85000.
  // A refund of 25000 on a gross of 50000 rounded by -300 takes -150 of the rounding, so 24850
  // left the drawer. BINARY compares the method byte for byte, so a different letter case is
  // counted as cash. saldo_akhir_seharusnya is a constant 0 here, not a computed balance.
  return db::read_optional<model::RingkasanShiftAktif>(sql.fetch_optional(
             "SELECT s.id_sesi, s.id_pengguna, s.id_terminal, COALESCE(u.nama_lengkap, s.id_pengguna) AS nama_pengguna, "
             "DATE_FORMAT(s.waktu_buka, '%Y-%m-%d %H:%i:%s') AS waktu_buka, s.saldo_awal_laci + 0.0 AS saldo_awal_laci, "
             "COALESCE((SELECT SUM(p.nominal_tunai - p.nominal_kembali) FROM penjualan p "
             "WHERE p.id_sesi = s.id_sesi AND p.status = 'selesai'), 0) + 0.0 AS total_penjualan_tunai, "
             "COALESCE((SELECT SUM(p.nominal_non_tunai) FROM penjualan p "
             "WHERE p.id_sesi = s.id_sesi AND p.status = 'selesai'), 0) + 0.0 AS total_penjualan_non_tunai, "
             "COALESCE((SELECT SUM(" ZV_SQL_PENGEMBALIAN_LACI ") FROM retur_penjualan r "
             "LEFT JOIN penjualan p ON p.nomor_nota = r.nomor_nota "
             "WHERE r.id_sesi = s.id_sesi AND BINARY r.metode_pengembalian NOT IN "
             "('transfer', 'potong_nota', 'potong_piutang')), 0) + 0.0 AS total_retur_tunai, "
             "0.0 AS saldo_akhir_seharusnya "
             "FROM sesi_kasir s LEFT JOIN pengguna u ON u.id_pengguna = s.id_pengguna WHERE s.id_sesi = ?",
             {id_sesi}));
}

db::Result<std::optional<model::ShiftTerakhirDitutupRow>> ambil_shift_terakhir_ditutup(db::Executor sql,
                                                                                      std::string_view id_terminal) {
  // Chosen by terminal rather than by user, so a cashier sees the shift a colleague closed on the
  // same till. Two shifts closed at the same moment are ordered by the higher id_sesi.
  return db::read_optional<model::ShiftTerakhirDitutupRow>(sql.fetch_optional(
      "SELECT s.id_sesi, s.id_pengguna, COALESCE(u.nama_lengkap, s.id_pengguna, 'Kasir') AS nama_pengguna, "
      "IFNULL(DATE_FORMAT(s.waktu_tutup, '%Y-%m-%d %H:%i:%s'), '') AS waktu_tutup, "
      "IF(s.nominal_ditinggalkan_laci > 0, s.nominal_ditinggalkan_laci, s.saldo_akhir_aktual) + 0.0 "
      "AS nominal_ditinggalkan_laci, s.nominal_setor_kas_besar + 0.0 AS nominal_setor_kas_besar, s.catatan_operan "
      "FROM sesi_kasir s LEFT JOIN pengguna u ON u.id_pengguna = s.id_pengguna "
      "WHERE s.id_terminal = ? AND s.status = 'tutup' ORDER BY s.waktu_tutup DESC, s.id_sesi DESC LIMIT 1",
      {id_terminal}));
}

// Finds the drawer's account through the mapping key 'kas_laci_kasir', then its opening balance
// for the current year. It is empty when the mapping is absent or that year has no balance.
db::Result<std::optional<double>> saldo_awal_kas_laci_terpetakan(db::Executor sql) {
  return saldo_awal_dari(sql.fetch_optional(
      "SELECT sa.saldo_awal + 0.0 AS saldo_awal FROM saldo_awal_akun sa JOIN pemetaan_akun pa "
      "ON pa.kode_akun = sa.kode_akun AND pa.kunci_transaksi = 'kas_laci_kasir' "
      "WHERE sa.tahun = YEAR(CURDATE()) LIMIT 1"));
}

// Reads the fixed account 111010 and needs no row in pemetaan_akun, so it can still answer when
// the mapped lookup is empty.
db::Result<std::optional<double>> saldo_awal_kas_laci_bawaan(db::Executor sql) {
  return saldo_awal_dari(sql.fetch_optional(
      "SELECT saldo_awal + 0.0 AS saldo_awal FROM saldo_awal_akun WHERE kode_akun = '111010' "
      "AND tahun = YEAR(CURDATE()) LIMIT 1"));
}

// Writes the caller's figures as they are and closes the shift in the same statement, so no closed
// row exists without its totals.
db::Result<bool> simpan_tutup_shift(db::Transaction& tx, std::int64_t id_sesi, const model::TutupShiftBaru& t) {
  ZV_TRY(auto r, tx->execute("UPDATE sesi_kasir SET waktu_tutup = NOW(), total_penjualan_tunai = ?, "
                             "total_penjualan_non_tunai = ?, total_pengeluaran_laci = ?, saldo_akhir_seharusnya = ?, "
                             "saldo_akhir_aktual = ?, selisih = ?, nominal_setor_kas_besar = ?, "
                             "nominal_ditinggalkan_laci = ?, status_setoran = ?, catatan = ?, status = 'tutup' "
                             "WHERE id_sesi = ? AND status = 'buka'",
                             {t.total_penjualan_tunai, t.total_penjualan_non_tunai, t.total_pengeluaran_laci,
                              t.saldo_akhir_seharusnya, t.saldo_akhir_aktual, t.selisih, t.nominal_setor_kas_besar,
                              t.nominal_ditinggalkan_laci, t.status_setoran, db::opt(t.catatan), id_sesi}));
  // The status test lets only the first close match; a second one, or an unknown id, gives false.
  // A matching row always counts as affected, since its status changes even if every figure stays
  // the same.
  return r.affected_rows == 1;
}

db::Result<std::optional<model::ZReportResponse>> ambil_data_z_report(db::Executor sql, std::int64_t id_sesi) {
  // Returns the figures stored at closing instead of summing sales again, so returns recorded
  // later do not alter the report. total_pengeluaran_laci is reported as total_retur_tunai. Only
  // the id is tested, so an open shift also gives a row, and the caller must look at its status.
  return db::read_optional<model::ZReportResponse>(sql.fetch_optional(
      "SELECT s.id_sesi, s.id_terminal, s.id_pengguna, COALESCE(u.nama_lengkap, 'Kasir') AS nama_kasir, "
      "DATE_FORMAT(s.waktu_buka, '%Y-%m-%d %H:%i:%s') AS waktu_buka, "
      "DATE_FORMAT(s.waktu_tutup, '%Y-%m-%d %H:%i:%s') AS waktu_tutup, s.saldo_awal_laci + 0.0 AS saldo_awal_laci, "
      "s.total_penjualan_tunai + 0.0 AS total_penjualan_tunai, "
      "s.total_penjualan_non_tunai + 0.0 AS total_penjualan_non_tunai, "
      "s.total_pengeluaran_laci + 0.0 AS total_retur_tunai, "
      "s.saldo_akhir_seharusnya + 0.0 AS saldo_akhir_seharusnya, s.saldo_akhir_aktual + 0.0 AS saldo_akhir_aktual, "
      "s.selisih + 0.0 AS selisih, s.nominal_setor_kas_besar + 0.0 AS nominal_setor_kas_besar, "
      "s.nominal_ditinggalkan_laci + 0.0 AS nominal_ditinggalkan_laci, s.status_setoran, s.catatan_operan, "
      "s.catatan, s.status "
      "FROM sesi_kasir s LEFT JOIN pengguna u ON u.id_pengguna = s.id_pengguna WHERE s.id_sesi = ?",
      {id_sesi}));
}

db::Result<std::vector<model::SetoranKasirPendingRow>> daftar_setoran_kasir_pending(db::Executor sql) {
  // A shift enters this list when it is closed with 'menunggu_verifikasi' and leaves it once
  // simpan_verifikasi_setoran sets 'diterima'.
  return db::read_all<model::SetoranKasirPendingRow>(sql.fetch_all(
      "SELECT s.id_sesi, s.id_terminal, s.id_pengguna, COALESCE(u.nama_lengkap, s.id_pengguna) AS nama_pengguna, "
      "DATE_FORMAT(s.waktu_buka, '%Y-%m-%d %H:%i:%s') AS waktu_buka, "
      "DATE_FORMAT(s.waktu_tutup, '%Y-%m-%d %H:%i:%s') AS waktu_tutup, s.saldo_awal_laci + 0.0 AS saldo_awal_laci, "
      "s.saldo_akhir_seharusnya + 0.0 AS saldo_akhir_seharusnya, s.saldo_akhir_aktual + 0.0 AS saldo_akhir_aktual, "
      "s.nominal_setor_kas_besar + 0.0 AS nominal_setor_kas_besar, "
      "s.nominal_ditinggalkan_laci + 0.0 AS nominal_ditinggalkan_laci, s.status_setoran, s.catatan "
      "FROM sesi_kasir s LEFT JOIN pengguna u ON u.id_pengguna = s.id_pengguna "
      "WHERE s.status_setoran = 'menunggu_verifikasi' ORDER BY s.waktu_tutup DESC"));
}

db::Result<void> simpan_verifikasi_setoran(db::Transaction& tx, const model::VerifikasiSetoranBaru& v) {
  // The verifier's note has its own column, so the note written at closing is kept.
  return db::discard(tx->execute(
      "UPDATE sesi_kasir SET status_setoran = 'diterima', id_penerima_setoran = ?, waktu_diterima_setoran = NOW(), "
      "catatan_verifikasi_setoran = ? WHERE id_sesi = ?",
      {v.id_penerima, db::opt(v.catatan), v.id_sesi}));
}

}  // namespace zenvaro::repository

#undef ZV_SQL_PENGEMBALIAN_LACI

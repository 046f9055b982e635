/*
 * Holds the statements for the pharmacy profile, the chart of accounts and the opening balances.
 * Profile and account reads append a condition, order or lock to a shared SELECT, so plain and
 * locking variants return the same row type. The writes check nothing themselves. To remove an
 * account, lock it with ambil_akun_untuk_diubah, ask cari_pemakaian_akun and cek_riwayat_akun, and
 * then deactivate or delete it, all in one transaction, so that the answers still hold when the
 * row changes.
 */
#include "repository/keuangan_repository.hpp"

#include "db/row_reader.hpp"
#include "util/try.hpp"

namespace zenvaro::repository {

namespace {
// Ends with its WHERE clause, so a lock clause can be appended directly; adding an ORDER BY or
// LIMIT here would affect the locking variant too.
constexpr std::string_view kSelectProfil =
    "SELECT id_profil, nama_apotek, alamat_lengkap, nomor_telepon, nomor_sia, nama_apoteker_pengelola, nomor_sipa, "
    "logo_url, pesan_footer_struk, ppn_default_persen, status_pkp, metode_ppn_default, pembulatan_aktif, "
    "kelipatan_pembulatan, metode_pembulatan, mode_produksi FROM profil_apotek WHERE id_profil = 1";
}  // namespace

db::Result<std::optional<model::ProfilApotekRow>> ambil_profil_apotek(db::Executor sql) {
  return db::read_optional<model::ProfilApotekRow>(sql.fetch_optional(kSelectProfil));
}

// Meant to come before update_profil_apotek in the same transaction: that update overwrites nearly
// the whole row, so values merged from an unlocked read could undo another user's change.
db::Result<std::optional<model::ProfilApotekRow>> ambil_profil_apotek_untuk_diubah(db::Transaction& tx) {
  static const std::string untuk_diubah = std::string(kSelectProfil) + " FOR UPDATE";
  return db::read_optional<model::ProfilApotekRow>(tx->fetch_optional(untuk_diubah));
}

// Every listed column is assigned, so an optional left empty does not keep the stored value; the
// caller fills it from the locked row first. The values are bound by position and must follow the
// SET list. If row 1 is missing, nothing is written and the call still succeeds.
db::Result<void> update_profil_apotek(db::Transaction& tx, const model::UpdateProfilRequest& p) {
  return db::discard(tx->execute(
      "UPDATE profil_apotek SET nama_apotek = ?, alamat_lengkap = ?, nomor_telepon = ?, nomor_sia = ?, "
      "nama_apoteker_pengelola = ?, nomor_sipa = ?, pesan_footer_struk = ?, ppn_default_persen = ?, status_pkp = ?, "
      "metode_ppn_default = ?, pembulatan_aktif = ?, kelipatan_pembulatan = ?, metode_pembulatan = ?, "
      "mode_produksi = ? WHERE id_profil = 1",
      {p.nama_apotek, p.alamat_lengkap, p.nomor_telepon, p.nomor_sia, p.nama_apoteker_pengelola, p.nomor_sipa,
       p.pesan_footer_struk, db::opt(p.ppn_default_persen), db::opt(p.status_pkp), db::opt(p.metode_ppn_default),
       db::opt(p.pembulatan_aktif), db::opt(p.kelipatan_pembulatan), db::opt(p.metode_pembulatan),
       db::opt(p.mode_produksi)}));
}

// --- chart of accounts ---------------------------------------------------------------

namespace {
// Has no WHERE clause; each query below appends its own, starting with a space.
constexpr std::string_view kSelectAkun =
    "SELECT kode_akun, nama_akun, kategori_akun, posisi_normal, parent_kode, is_header, apakah_kas_bank, "
    "apakah_sistem, keterangan, status_aktif FROM akun_keuangan";
}  // namespace

db::Result<std::vector<model::AkunKeuanganRow>> daftar_akun(db::Executor sql) {
  static const std::string q = std::string(kSelectAkun) + " ORDER BY kode_akun";
  return db::read_all<model::AkunKeuanganRow>(sql.fetch_all(q));
}

db::Result<std::optional<model::AkunKeuanganRow>> ambil_akun(db::Executor sql, std::string_view kode_akun) {
  static const std::string q = std::string(kSelectAkun) + " WHERE kode_akun = ? LIMIT 1";
  return db::read_optional<model::AkunKeuanganRow>(sql.fetch_optional(q, {kode_akun}));
}

// Other transactions can still read the account and share the lock, but can't change or delete it
// until this one ends. If the account is to be written, use ambil_akun_untuk_diubah instead: two
// transactions that both hold the shared lock and then update would deadlock.
db::Result<std::optional<model::AkunKeuanganRow>> ambil_akun_bersama(db::Transaction& tx, std::string_view kode_akun) {
  static const std::string q = std::string(kSelectAkun) + " WHERE kode_akun = ? LIMIT 1 LOCK IN SHARE MODE";
  return db::read_optional<model::AkunKeuanganRow>(tx->fetch_optional(q, {kode_akun}));
}

db::Result<std::optional<model::AkunKeuanganRow>> ambil_akun_untuk_diubah(db::Transaction& tx,
                                                                          std::string_view kode_akun) {
  static const std::string q = std::string(kSelectAkun) + " WHERE kode_akun = ? LIMIT 1 FOR UPDATE";
  return db::read_optional<model::AkunKeuanganRow>(tx->fetch_optional(q, {kode_akun}));
}

// The literals 0 and 1 fill apakah_sistem and status_aktif, so keterangan follows apakah_kas_bank
// directly in the values.
db::Result<void> simpan_akun(db::Transaction& tx, const model::AkunBaru& a) {
  return db::discard(tx->execute(
      "INSERT INTO akun_keuangan (kode_akun, nama_akun, kategori_akun, posisi_normal, parent_kode, is_header, "
      "apakah_kas_bank, apakah_sistem, keterangan, status_aktif) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, 1)",
      {a.kode_akun, a.nama_akun, a.kategori_akun, a.posisi_normal, db::opt(a.parent_kode),
       static_cast<std::int8_t>(a.is_header ? 1 : 0), static_cast<std::int8_t>(a.apakah_kas_bank ? 1 : 0),
       db::opt(a.keterangan)}));
}

// kode_akun is bound last, as it belongs to the WHERE clause; it selects the row and is never
// changed. A code that doesn't exist updates nothing and is not reported as an error.
db::Result<void> update_akun(db::Transaction& tx, const model::AkunBaru& a) {
  return db::discard(tx->execute(
      "UPDATE akun_keuangan SET nama_akun = ?, kategori_akun = ?, posisi_normal = ?, parent_kode = ?, is_header = ?, "
      "apakah_kas_bank = ?, keterangan = ? WHERE kode_akun = ?",
      {a.nama_akun, a.kategori_akun, a.posisi_normal, db::opt(a.parent_kode),
       static_cast<std::int8_t>(a.is_header ? 1 : 0), static_cast<std::int8_t>(a.apakah_kas_bank ? 1 : 0),
       db::opt(a.keterangan), a.kode_akun}));
}

// Looks at the transaction mapping first and at payment methods only if no mapping names the
// account, so an account used by both is reported by its mapping alone. The shared locks keep a
// found setting from changing before the transaction ends.
db::Result<std::optional<std::string>> cari_pemakaian_akun(db::Transaction& tx, std::string_view kode_akun) {
  ZV_TRY(auto pemetaan, tx->fetch_optional(
                            "SELECT kunci_transaksi FROM pemetaan_akun WHERE kode_akun = ? LIMIT 1 LOCK IN SHARE MODE",
                            {kode_akun}));
  if (pemetaan) {
    ZV_TRY(auto kunci, pemetaan->get<std::string>("kunci_transaksi"));
    return "Pemetaan transaksi '" + kunci + "'";
  }
  ZV_TRY(auto metode, tx->fetch_optional("SELECT nama_metode FROM metode_pembayaran WHERE kode_akun = ? AND "
                                         "status_aktif = 1 LIMIT 1 LOCK IN SHARE MODE",
                                         {kode_akun}));
  if (metode) {
    ZV_TRY(auto nama, metode->get<std::string>("nama_metode"));
    return "Metode pembayaran '" + nama + "'";
  }
  // An empty optional inside a successful result means that no setting uses the account; a failed
  // query returns an error instead, so callers must not treat the two alike.
  return std::optional<std::string>{};
}

// The journal is asked first, and one line is enough to skip the second query. A stored opening
// balance of 0 does not count as history, so an account with only such rows yields false.
db::Result<bool> cek_riwayat_akun(db::Transaction& tx, std::string_view kode_akun) {
  ZV_TRY(auto baris, tx->fetch_optional(
                         "SELECT 1 AS ada FROM detail_jurnal WHERE kode_akun = ? LIMIT 1 LOCK IN SHARE MODE", {kode_akun}));
  if (baris) return true;
  ZV_TRY(auto saldo, tx->fetch_optional("SELECT 1 AS ada FROM saldo_awal_akun WHERE kode_akun = ? AND saldo_awal > 0 "
                                        "LIMIT 1 LOCK IN SHARE MODE",
                                        {kode_akun}));
  return saldo.has_value();
}

// The row stays, so daftar_jurnal can still join old lines to the account's name. The account
// drops out of daftar_saldo_awal_akun, which lists active ones only.
db::Result<void> nonaktifkan_akun(db::Transaction& tx, std::string_view kode_akun) {
  return db::discard(tx->execute("UPDATE akun_keuangan SET status_aktif = 0 WHERE kode_akun = ?", {kode_akun}));
}

// Removes the row whatever its flags, without asking about usage or history; both checks above
// belong before it in the same transaction.
db::Result<void> hapus_akun_permanen(db::Transaction& tx, std::string_view kode_akun) {
  return db::discard(tx->execute("DELETE FROM akun_keuangan WHERE kode_akun = ?", {kode_akun}));
}

// --- opening balances -------------------------------------------------------------------

// The accounts that hold opening balances; `a` is akun_keuangan.
#define ZV_AKUN_SALDO_AWAL "a.kategori_akun IN ('aset', 'kewajiban', 'ekuitas') AND a.is_header = 0 AND a.status_aktif = 1"

// The year is tested in the join condition, not in WHERE, so an account whose balances are all of
// other years still appears, with 0.0. Moved to WHERE, the test would drop such accounts.
db::Result<std::vector<model::SaldoAwalAkunRow>> daftar_saldo_awal_akun(db::Executor sql, std::int32_t tahun) {
  return db::read_all<model::SaldoAwalAkunRow>(sql.fetch_all(
      "SELECT a.kode_akun, a.nama_akun, a.kategori_akun, a.posisi_normal, COALESCE(sa.saldo_awal, 0.0) AS saldo_awal "
      "FROM akun_keuangan a LEFT JOIN saldo_awal_akun sa ON sa.kode_akun = a.kode_akun AND sa.tahun = ? "
      "WHERE " ZV_AKUN_SALDO_AWAL " ORDER BY a.kode_akun",
      {tahun}));
}

// Here the list's filter is a selected column, not a condition: a retired asset account comes back
// with `terdaftar` 0, while an unknown code gives no row, so the caller can tell the two apart.
// The shared lock keeps that answer valid while the balance is stored.
db::Result<std::optional<model::AkunSaldoAwal>> baca_akun_saldo_awal(db::Transaction& tx, std::string_view kode_akun) {
  return db::read_optional<model::AkunSaldoAwal>(
      tx->fetch_optional("SELECT a.kode_akun, a.posisi_normal, (" ZV_AKUN_SALDO_AWAL ") AS terdaftar "
                         "FROM akun_keuangan a WHERE a.kode_akun = ? LIMIT 1 LOCK IN SHARE MODE",
                         {kode_akun}));
}
#undef ZV_AKUN_SALDO_AWAL

// The replacement relies on a unique key over tahun and kode_akun. Storing 500 and then 300 for
// the same pair leaves 300. Whether the account may hold a balance is not checked here;
// baca_akun_saldo_awal answers that beforehand.
db::Result<void> simpan_saldo_awal_akun(db::Transaction& tx, std::int32_t tahun, std::string_view kode_akun,
                                        double saldo) {
  return db::discard(tx->execute(
      "INSERT INTO saldo_awal_akun (tahun, kode_akun, saldo_awal) VALUES (?, ?, ?) "
      "ON DUPLICATE KEY UPDATE saldo_awal = VALUES(saldo_awal)",
      {tahun, kode_akun, saldo}));
}

}  // namespace zenvaro::repository

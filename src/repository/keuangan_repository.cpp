#include "repository/keuangan_repository.hpp"

#include "db/row_reader.hpp"
#include "util/try.hpp"

namespace zenvaro::repository {

namespace {
constexpr std::string_view kSelectProfil =
    "SELECT id_profil, nama_apotek, alamat_lengkap, nomor_telepon, nomor_sia, nama_apoteker_pengelola, nomor_sipa, "
    "logo_url, pesan_footer_struk, ppn_default_persen, status_pkp, metode_ppn_default, pembulatan_aktif, "
    "kelipatan_pembulatan, metode_pembulatan, mode_produksi FROM profil_apotek WHERE id_profil = 1";
}  // namespace

db::Result<std::optional<model::ProfilApotekRow>> ambil_profil_apotek(db::Executor sql) {
  return db::read_optional<model::ProfilApotekRow>(sql.fetch_optional(kSelectProfil));
}

db::Result<std::optional<model::ProfilApotekRow>> ambil_profil_apotek_untuk_diubah(db::Executor sql) {
  static const std::string untuk_diubah = std::string(kSelectProfil) + " FOR UPDATE";
  return db::read_optional<model::ProfilApotekRow>(sql.fetch_optional(untuk_diubah));
}

db::Result<void> update_profil_apotek(db::Executor sql, const model::PembaruanProfilApotek& p) {
  return db::discard(sql.execute(
      "UPDATE profil_apotek SET nama_apotek = ?, alamat_lengkap = ?, nomor_telepon = ?, nomor_sia = ?, "
      "nama_apoteker_pengelola = ?, nomor_sipa = ?, pesan_footer_struk = ?, ppn_default_persen = ?, status_pkp = ?, "
      "metode_ppn_default = ?, pembulatan_aktif = ?, kelipatan_pembulatan = ?, metode_pembulatan = ?, "
      "mode_produksi = ? WHERE id_profil = 1",
      {p.nama_apotek, p.alamat_lengkap, p.nomor_telepon, p.nomor_sia, p.nama_apoteker_pengelola, p.nomor_sipa,
       p.pesan_footer_struk, p.ppn_default_persen, p.status_pkp, p.metode_ppn_default,
       static_cast<std::int8_t>(p.pembulatan_aktif ? 1 : 0), p.kelipatan_pembulatan, p.metode_pembulatan,
       static_cast<std::int8_t>(p.mode_produksi ? 1 : 0)}));
}

// --- chart of accounts ---------------------------------------------------------------

namespace {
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

db::Result<std::optional<model::AkunKeuanganRow>> ambil_akun_untuk_diubah(db::Executor sql, std::string_view kode_akun) {
  static const std::string q = std::string(kSelectAkun) + " WHERE kode_akun = ? LIMIT 1 FOR UPDATE";
  return db::read_optional<model::AkunKeuanganRow>(sql.fetch_optional(q, {kode_akun}));
}

db::Result<std::optional<model::AkunKeuanganRow>> ambil_akun_bersama(db::Transaction& tx, std::string_view kode_akun) {
  static const std::string q = std::string(kSelectAkun) + " WHERE kode_akun = ? LIMIT 1 LOCK IN SHARE MODE";
  return db::read_optional<model::AkunKeuanganRow>(tx->fetch_optional(q, {kode_akun}));
}

db::Result<void> simpan_akun(db::Executor sql, const AkunBaru& a) {
  return db::discard(sql.execute(
      "INSERT INTO akun_keuangan (kode_akun, nama_akun, kategori_akun, posisi_normal, parent_kode, is_header, "
      "apakah_kas_bank, apakah_sistem, keterangan, status_aktif) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, 1)",
      {a.kode_akun, a.nama_akun, a.kategori_akun, a.posisi_normal, db::opt(a.parent_kode),
       static_cast<std::int8_t>(a.is_header ? 1 : 0), static_cast<std::int8_t>(a.apakah_kas_bank ? 1 : 0),
       db::opt(a.keterangan)}));
}

db::Result<void> update_akun(db::Executor sql, const AkunBaru& a) {
  return db::discard(sql.execute(
      "UPDATE akun_keuangan SET nama_akun = ?, kategori_akun = ?, posisi_normal = ?, parent_kode = ?, is_header = ?, "
      "apakah_kas_bank = ?, keterangan = ? WHERE kode_akun = ?",
      {a.nama_akun, a.kategori_akun, a.posisi_normal, db::opt(a.parent_kode),
       static_cast<std::int8_t>(a.is_header ? 1 : 0), static_cast<std::int8_t>(a.apakah_kas_bank ? 1 : 0),
       db::opt(a.keterangan), a.kode_akun}));
}

db::Result<std::optional<std::string>> cari_pemakaian_akun(db::Executor sql, std::string_view kode_akun) {
  ZV_TRY(auto pemetaan, sql.fetch_optional(
                            "SELECT kunci_transaksi FROM pemetaan_akun WHERE kode_akun = ? LIMIT 1 LOCK IN SHARE MODE",
                            {kode_akun}));
  if (pemetaan) {
    ZV_TRY(auto kunci, pemetaan->get<std::string>("kunci_transaksi"));
    return "Pemetaan transaksi '" + kunci + "'";
  }
  ZV_TRY(auto metode, sql.fetch_optional("SELECT nama_metode FROM metode_pembayaran WHERE kode_akun = ? AND "
                                         "status_aktif = 1 LIMIT 1 LOCK IN SHARE MODE",
                                         {kode_akun}));
  if (metode) {
    ZV_TRY(auto nama, metode->get<std::string>("nama_metode"));
    return "Metode pembayaran '" + nama + "'";
  }
  return std::optional<std::string>{};
}

db::Result<bool> cek_riwayat_akun(db::Executor sql, std::string_view kode_akun) {
  // One row is enough to decide; locking it (or the gap where it would be) keeps a line
  // from appearing before the account goes.
  ZV_TRY(auto baris, sql.fetch_optional(
                         "SELECT 1 AS ada FROM detail_jurnal WHERE kode_akun = ? LIMIT 1 LOCK IN SHARE MODE", {kode_akun}));
  if (baris) return true;
  ZV_TRY(auto saldo, sql.fetch_optional("SELECT 1 AS ada FROM saldo_awal_akun WHERE kode_akun = ? AND saldo_awal > 0 "
                                        "LIMIT 1 LOCK IN SHARE MODE",
                                        {kode_akun}));
  return saldo.has_value();
}

db::Result<void> nonaktifkan_akun(db::Executor sql, std::string_view kode_akun) {
  return db::discard(sql.execute("UPDATE akun_keuangan SET status_aktif = 0 WHERE kode_akun = ?", {kode_akun}));
}

db::Result<void> hapus_akun_permanen(db::Executor sql, std::string_view kode_akun) {
  return db::discard(sql.execute("DELETE FROM akun_keuangan WHERE kode_akun = ?", {kode_akun}));
}

// --- journal list ---------------------------------------------------------------------

db::Result<std::vector<JurnalUmumRow>> daftar_jurnal(db::Executor sql, std::int64_t batas) {
  return db::read_all<JurnalUmumRow>(sql.fetch_all(
      "SELECT j.nomor_jurnal, DATE_FORMAT(j.tanggal, '%Y-%m-%d') AS tanggal, j.keterangan, j.nomor_bukti, "
      "j.id_pengguna, d.kode_akun, a.nama_akun, d.debet + 0.0 AS debet, d.kredit + 0.0 AS kredit "
      "FROM jurnal j JOIN detail_jurnal d ON d.nomor_jurnal = j.nomor_jurnal "
      "JOIN akun_keuangan a ON a.kode_akun = d.kode_akun "
      "ORDER BY j.dibuat_pada DESC, d.id_detail ASC LIMIT ?",
      {batas}));
}

// --- opening balances -------------------------------------------------------------------

db::Result<std::vector<SaldoAwalAkunRow>> daftar_saldo_awal_akun(db::Executor sql, std::int32_t tahun) {
  return db::read_all<SaldoAwalAkunRow>(sql.fetch_all(
      "SELECT a.kode_akun, a.nama_akun, a.kategori_akun, a.posisi_normal, COALESCE(sa.saldo_awal, 0.0) AS saldo_awal "
      "FROM akun_keuangan a LEFT JOIN saldo_awal_akun sa ON sa.kode_akun = a.kode_akun AND sa.tahun = ? "
      "WHERE a.kategori_akun IN ('aset', 'kewajiban', 'ekuitas') AND a.is_header = 0 AND a.status_aktif = 1 "
      "ORDER BY a.kode_akun",
      {tahun}));
}

db::Result<void> simpan_saldo_awal_akun(db::Executor sql, std::int32_t tahun, std::string_view kode_akun, double saldo) {
  return db::discard(sql.execute(
      "INSERT INTO saldo_awal_akun (tahun, kode_akun, saldo_awal) VALUES (?, ?, ?) "
      "ON DUPLICATE KEY UPDATE saldo_awal = VALUES(saldo_awal)",
      {tahun, kode_akun, saldo}));
}

db::Result<std::optional<std::string>> ambil_posisi_normal(db::Executor sql, std::string_view kode_akun) {
  ZV_TRY(auto row, sql.fetch_optional("SELECT posisi_normal FROM akun_keuangan WHERE kode_akun = ? LIMIT 1", {kode_akun}));
  if (!row) return std::optional<std::string>{};
  ZV_TRY(auto posisi, row->get<std::string>("posisi_normal"));
  return std::optional<std::string>{std::move(posisi)};
}

db::Result<std::optional<model::MetodePembayaranRow>> ambil_metode_pembayaran(db::Executor sql, std::string_view id_metode) {
  return db::read_optional<model::MetodePembayaranRow>(sql.fetch_optional(
      "SELECT m.id_metode, m.nama_metode, m.kategori, m.kode_akun, a.nama_akun, m.biaya_mdr_persen, m.apakah_sistem, "
      "m.status_aktif, m.urutan, m.keterangan FROM metode_pembayaran m "
      "LEFT JOIN akun_keuangan a ON a.kode_akun = m.kode_akun WHERE m.id_metode = ? LIMIT 1",
      {id_metode}));
}

}  // namespace zenvaro::repository

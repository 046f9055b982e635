// SQL of the finance area: the pharmacy profile, the chart of accounts, the journal
// list, the opening balances and the payment methods.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "db/columns.hpp"
#include "model/akun_keuangan.hpp"
#include "model/metode_pembayaran.hpp"
#include "model/profil_apotek.hpp"
#include "util/describe.hpp"

namespace zenvaro::repository {

// The row whose id_profil is 1, if any; a NULL in a required column or a rate column
// that is not DECIMAL fails the read.
db::Result<std::optional<model::ProfilApotekRow>> ambil_profil_apotek(db::Executor sql);
// The same row, locked until the transaction ends.
db::Result<std::optional<model::ProfilApotekRow>> ambil_profil_apotek_untuk_diubah(db::Executor sql);
// Writes every column but id_profil and logo_url of row 1.
db::Result<void> update_profil_apotek(db::Executor sql, const model::PembaruanProfilApotek& p);

// --- chart of accounts ---------------------------------------------------------------

// Every account, by code.
db::Result<std::vector<model::AkunKeuanganRow>> daftar_akun(db::Executor sql);
// The account of that code, retired or not.
db::Result<std::optional<model::AkunKeuanganRow>> ambil_akun(db::Executor sql, std::string_view kode_akun);
// The same, locked until the transaction ends.
db::Result<std::optional<model::AkunKeuanganRow>> ambil_akun_untuk_diubah(db::Executor sql, std::string_view kode_akun);
// The same under a shared lock until the transaction ends: an account that a money
// operation posts to is not deleted or retired before it commits.
db::Result<std::optional<model::AkunKeuanganRow>> ambil_akun_bersama(db::Transaction& tx, std::string_view kode_akun);

struct AkunBaru {
  std::string kode_akun;
  std::string nama_akun;
  std::string kategori_akun;
  std::string posisi_normal;
  std::optional<std::string> parent_kode;
  bool is_header = false;
  bool apakah_kas_bank = false;
  std::optional<std::string> keterangan;
};
// A new active, non-system account.
db::Result<void> simpan_akun(db::Executor sql, const AkunBaru& a);
// Writes every column of the account but its code, system flag and status.
db::Result<void> update_akun(db::Executor sql, const AkunBaru& a);

// "Pemetaan transaksi '{key}'" or "Metode pembayaran '{name}'" (active methods only) for
// the first setting that names the account, read with a shared lock.
db::Result<std::optional<std::string>> cari_pemakaian_akun(db::Executor sql, std::string_view kode_akun);
// Journal lines, or an opening balance above 0 in any year, read with a shared lock.
db::Result<bool> cek_riwayat_akun(db::Executor sql, std::string_view kode_akun);
db::Result<void> nonaktifkan_akun(db::Executor sql, std::string_view kode_akun);
db::Result<void> hapus_akun_permanen(db::Executor sql, std::string_view kode_akun);

// --- journal list ---------------------------------------------------------------------

struct JurnalUmumRow {
  std::optional<std::string> nomor_jurnal;
  std::optional<std::string> tanggal;
  std::optional<std::string> keterangan;
  std::optional<std::string> nomor_bukti;
  std::optional<std::string> id_pengguna;
  std::optional<std::string> kode_akun;
  std::optional<std::string> nama_akun;
  db::Angka debet;
  db::Angka kredit;
};
ZV_DESCRIBE_STRUCT(JurnalUmumRow, nomor_jurnal, tanggal, keterangan, nomor_bukti, id_pengguna, kode_akun, nama_akun,
                   debet, kredit)

// The newest `batas` journal lines with their headers and account names.
db::Result<std::vector<JurnalUmumRow>> daftar_jurnal(db::Executor sql, std::int64_t batas);

// --- opening balances -------------------------------------------------------------------

struct SaldoAwalAkunRow {
  std::string kode_akun;
  std::string nama_akun;
  std::string kategori_akun;
  std::string posisi_normal;
  db::Angka saldo_awal;
};
ZV_DESCRIBE_STRUCT(SaldoAwalAkunRow, kode_akun, nama_akun, kategori_akun, posisi_normal, saldo_awal)

// Active, non-header accounts of aset, kewajiban and ekuitas with their balance of the
// year (0 without one), by code.
db::Result<std::vector<SaldoAwalAkunRow>> daftar_saldo_awal_akun(db::Executor sql, std::int32_t tahun);
// Stores or replaces the balance of (tahun, kode_akun).
db::Result<void> simpan_saldo_awal_akun(db::Executor sql, std::int32_t tahun, std::string_view kode_akun, double saldo);
// The stored side of an account, if it exists.
db::Result<std::optional<std::string>> ambil_posisi_normal(db::Executor sql, std::string_view kode_akun);

// The method of this id, active or not; a NULL in a required column fails the read.
db::Result<std::optional<model::MetodePembayaranRow>> ambil_metode_pembayaran(db::Executor sql, std::string_view id_metode);

}  // namespace zenvaro::repository

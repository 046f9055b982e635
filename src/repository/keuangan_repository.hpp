// SQL of the finance area: the pharmacy profile, the chart of accounts and the opening
// balances.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/akun_keuangan.hpp"
#include "model/profil_apotek.hpp"
#include "model/saldo_awal.hpp"

namespace zenvaro::repository {

// The row whose id_profil is 1, if any; a NULL in a required column or a rate column
// that is not DECIMAL fails the read.
db::Result<std::optional<model::ProfilApotekRow>> ambil_profil_apotek(db::Executor sql);
// The same row, locked until the transaction ends.
db::Result<std::optional<model::ProfilApotekRow>> ambil_profil_apotek_untuk_diubah(db::Transaction& tx);
// Writes every column but id_profil and logo_url of row 1 (the optionals filled).
db::Result<void> update_profil_apotek(db::Transaction& tx, const model::UpdateProfilRequest& p);

// --- chart of accounts ---------------------------------------------------------------

// Every account, by code.
db::Result<std::vector<model::AkunKeuanganRow>> daftar_akun(db::Executor sql);
// The account of that code, retired or not.
db::Result<std::optional<model::AkunKeuanganRow>> ambil_akun(db::Executor sql, std::string_view kode_akun);
// The same with a shared lock until the transaction ends.
db::Result<std::optional<model::AkunKeuanganRow>> ambil_akun_bersama(db::Transaction& tx, std::string_view kode_akun);
// The same, locked for writing until the transaction ends.
db::Result<std::optional<model::AkunKeuanganRow>> ambil_akun_untuk_diubah(db::Transaction& tx,
                                                                          std::string_view kode_akun);

// A new active, non-system account.
db::Result<void> simpan_akun(db::Transaction& tx, const model::AkunBaru& a);
// Writes every column of the account but its code, system flag and status.
db::Result<void> update_akun(db::Transaction& tx, const model::AkunBaru& a);

// "Pemetaan transaksi '{key}'" or "Metode pembayaran '{name}'" (active methods only) for
// the first setting that names the account, read with a shared lock.
db::Result<std::optional<std::string>> cari_pemakaian_akun(db::Transaction& tx, std::string_view kode_akun);
// Journal lines, or an opening balance above 0 in any year, read with a shared lock
// (on the gap where a line would go, too, so none appears before the account goes).
db::Result<bool> cek_riwayat_akun(db::Transaction& tx, std::string_view kode_akun);
db::Result<void> nonaktifkan_akun(db::Transaction& tx, std::string_view kode_akun);
db::Result<void> hapus_akun_permanen(db::Transaction& tx, std::string_view kode_akun);

// --- opening balances -------------------------------------------------------------------

// Active, non-header accounts of aset, kewajiban and ekuitas with their balance of the
// year (0 without one), by code.
db::Result<std::vector<model::SaldoAwalAkunRow>> daftar_saldo_awal_akun(db::Executor sql, std::int32_t tahun);
// The account of that code with a shared lock, whatever its category, flags or status;
// nothing when there is none.
db::Result<std::optional<model::AkunSaldoAwal>> baca_akun_saldo_awal(db::Transaction& tx, std::string_view kode_akun);
// Stores or replaces the balance of (tahun, kode_akun).
db::Result<void> simpan_saldo_awal_akun(db::Transaction& tx, std::int32_t tahun, std::string_view kode_akun,
                                        double saldo);

}  // namespace zenvaro::repository

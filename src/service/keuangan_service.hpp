// Finance rules: the pharmacy profile, the chart of accounts, the journal list and
// ledger, the opening balances.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/akun_keuangan.hpp"
#include "model/jurnal.hpp"
#include "model/profil_apotek.hpp"
#include "model/saldo_awal.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service {

// The stored profile; not found when there is no row 1.
Hasil<model::ProfilApotekRow> muat_profil_apotek(const db::Pool& pool);

// Where an update of the profile stopped, since its answers differ by step: the access
// check and the load of the stored row, or the rules and the write.
enum class TahapProfil { Memuat, Memperbarui };
struct GagalProfil {
  TahapProfil tahap = TahapProfil::Memuat;
  Kesalahan kesalahan;
};

// Merges the request into the stored row (read for update) and writes it back, in one
// transaction. Only the owner may change the PKP status and the rate (forbidden
// otherwise); no row 1 is not found; the name and the rate rules are refusals.
std::expected<void, GagalProfil> perbarui_profil_apotek(const db::Pool& pool, const model::UpdateProfilRequest& req,
                                                        bool oleh_pemilik);

// --- chart of accounts ---------------------------------------------------------------

Hasil<std::vector<model::AkunKeuanganRow>> daftar_akun(const db::Pool& pool);
// Refusals with their messages, in the rules' order; the parent is read with a shared
// lock and written as stored.
Hasil<void> tambah_akun(const db::Pool& pool, const model::TambahAkunRequest& req);
// The success message. The account is locked and written under its stored code.
Hasil<std::string> edit_akun(const db::Pool& pool, std::string_view kode_akun, const model::EditAkunRequest& req);
// Retires an account with history, deletes one without; the success message. One
// transaction, the account row locked first, every check by its stored code.
Hasil<std::string> hapus_akun(const db::Pool& pool, std::string_view kode_akun);

// The active account that a money request names, as stored, read with a shared lock on
// the transaction (so it is not retired before the commit). The code is trimmed; one that
// names no account or a retired one is refused with "Akun rekening '{}' tidak ditemukan".
Hasil<std::string> akun_aktif_permintaan(db::Transaction& tx, std::string_view kode_akun);

// A fresh movement number of the prefix ("BYR-PIU-20250307091502-3FA9C1"); an internal
// failure when the random source fails.
Hasil<std::string> nomor_mutasi_baru(std::string_view awalan);

// --- journal list and ledger -----------------------------------------------------------

// The newest 200 journal lines.
Hasil<std::vector<model::JurnalUmumRow>> daftar_jurnal(const db::Pool& pool);
Hasil<std::vector<model::BukuBesarRow>> buku_besar(const db::Pool& pool, const model::BukuBesarQuery& q);

// --- opening balances -------------------------------------------------------------------

Hasil<std::vector<model::SaldoAwalAkunRow>> daftar_saldo_awal(const db::Pool& pool, std::int32_t tahun);
// Stores the balances and replaces the year's opening entry, in one transaction that
// takes the year's lock first; saves of one year run one after the other. Every amount
// is rounded to cents once: that value is checked, stored and posted.
Hasil<void> simpan_saldo_awal(const db::Pool& pool, std::string_view id_pengguna,
                              const model::SimpanSaldoAwalRequest& req);

}  // namespace zenvaro::service

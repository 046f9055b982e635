// Finance rules: the pharmacy profile, the chart of accounts, the journal list and
// ledger, the opening balances.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "model/akun_keuangan.hpp"
#include "model/profil_apotek.hpp"
#include "repository/jurnal_repository.hpp"
#include "repository/keuangan_repository.hpp"
#include "service/hasil.hpp"
#include "util/describe.hpp"

namespace zenvaro::service {

// Body of PUT /api/pengaturan/profil; an optional key absent or null keeps the stored value.
struct UpdateProfilRequest {
  std::string nama_apotek;
  std::string alamat_lengkap;
  std::string nomor_telepon;
  std::string nomor_sia;
  std::string nama_apoteker_pengelola;
  std::string nomor_sipa;
  std::string pesan_footer_struk;
  std::optional<double> ppn_default_persen;
  std::optional<std::string> status_pkp;
  std::optional<std::string> metode_ppn_default;
  std::optional<bool> pembulatan_aktif;
  std::optional<std::int32_t> kelipatan_pembulatan;
  std::optional<std::string> metode_pembulatan;
  std::optional<bool> mode_produksi;
};
ZV_DESCRIBE_STRUCT(UpdateProfilRequest, nama_apotek, alamat_lengkap, nomor_telepon, nomor_sia, nama_apoteker_pengelola,
                   nomor_sipa, pesan_footer_struk, ppn_default_persen, status_pkp, metode_ppn_default, pembulatan_aktif,
                   kelipatan_pembulatan, metode_pembulatan, mode_produksi)

// The stored profile; not found when there is no row 1.
Hasil<model::ProfilApotekRow> muat_profil_apotek(const db::Pool& pool);

// Merges the request into the stored row (read for update) and writes it back. Only
// the owner may change the PKP status and the rate (forbidden otherwise). The texts
// are whole: "Gagal memuat profil lama: …" and "Gagal memperbarui profil: …" for the
// database and the rules.
Hasil<void> perbarui_profil_apotek(const db::Pool& pool, UpdateProfilRequest req, bool oleh_pemilik);

// --- chart of accounts ---------------------------------------------------------------

// Body of POST /api/keuangan/akun.
struct TambahAkunRequest {
  std::string kode_akun;
  std::string nama_akun;
  std::string kategori_akun;
  std::string posisi_normal;
  std::optional<std::string> parent_kode;
  std::optional<bool> is_header;
  std::optional<bool> apakah_kas_bank;
  std::optional<std::string> keterangan;
};
ZV_DESCRIBE_STRUCT(TambahAkunRequest, kode_akun, nama_akun, kategori_akun, posisi_normal, parent_kode, is_header,
                   apakah_kas_bank, keterangan)

// Body of PUT /api/keuangan/akun/:kode_akun.
struct EditAkunRequest {
  std::string nama_akun;
  std::string kategori_akun;
  std::string posisi_normal;
  std::optional<std::string> parent_kode;
  std::optional<bool> is_header;
  std::optional<bool> apakah_kas_bank;
  std::optional<std::string> keterangan;
};
ZV_DESCRIBE_STRUCT(EditAkunRequest, nama_akun, kategori_akun, posisi_normal, parent_kode, is_header, apakah_kas_bank,
                   keterangan)

Hasil<std::vector<model::AkunKeuanganRow>> daftar_akun(const db::Pool& pool);
// Every failure is a refusal with its message or the database's text.
Hasil<void> tambah_akun(const db::Pool& pool, const TambahAkunRequest& req);
// The success message.
Hasil<std::string> edit_akun(const db::Pool& pool, std::string_view kode_akun, const EditAkunRequest& req);
// Retires an account with history, deletes one without; the success message. One
// transaction, the account row locked.
Hasil<std::string> hapus_akun(const db::Pool& pool, std::string_view kode_akun);

// --- journal list and ledger -----------------------------------------------------------

// Query of GET /api/keuangan/buku-besar; absent dates are the first of the local month
// and the local today.
struct BukuBesarQuery {
  std::string kode_akun;
  std::optional<std::string> tgl_awal;
  std::optional<std::string> tgl_akhir;
};
ZV_DESCRIBE_STRUCT(BukuBesarQuery, kode_akun, tgl_awal, tgl_akhir)

// The newest 200 journal lines.
Hasil<std::vector<repository::JurnalUmumRow>> daftar_jurnal(const db::Pool& pool);
Hasil<std::vector<repository::BukuBesarRow>> buku_besar(const db::Pool& pool, const BukuBesarQuery& q);

// --- opening balances -------------------------------------------------------------------

// Query of GET /api/keuangan/saldo-awal; the year 2026 when absent.
struct TahunQuery {
  std::optional<std::int32_t> tahun;
};
ZV_DESCRIBE_STRUCT(TahunQuery, tahun)

struct ItemSaldoAwalReq {
  std::string kode_akun;
  double saldo = 0;
};
ZV_DESCRIBE_STRUCT(ItemSaldoAwalReq, kode_akun, saldo)

// Body of POST /api/keuangan/saldo-awal.
struct SimpanSaldoAwalRequest {
  std::int32_t tahun = 0;
  std::vector<ItemSaldoAwalReq> items;
};
ZV_DESCRIBE_STRUCT(SimpanSaldoAwalRequest, tahun, items)

Hasil<std::vector<repository::SaldoAwalAkunRow>> daftar_saldo_awal(const db::Pool& pool, std::int32_t tahun);
// Stores the balances and replaces the year's opening entry, in one transaction; saves
// of one year run one after the other.
Hasil<void> simpan_saldo_awal(const db::Pool& pool, std::string_view id_pengguna, const SimpanSaldoAwalRequest& req);

}  // namespace zenvaro::service

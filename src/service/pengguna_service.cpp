#include "service/pengguna_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "model/peran.hpp"
#include "repository/pengguna_repository.hpp"
#include "service/auth_service.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

namespace zenvaro::service {

namespace {

constexpr std::string_view kTarget = "zenvaro::service::pengguna_service";
constexpr std::size_t kPanjangMinimalKataSandi = 4;  // bytes

bool peran_pengguna(std::string_view peran) {
  return std::ranges::find(model::peran::kPeranPengguna, peran) != model::peran::kPeranPengguna.end();
}

// "USR-" and the first eight hex digits of a fresh v4 UUID, upper case.
Hasil<std::string> id_pengguna_baru() {
  auto uuid = crypto::uuid_v4();
  if (!uuid) return gagal_internal(fmt::format("Gagal membuat ID pengguna: {}", uuid.error()));
  std::string id = "USR-" + uuid->substr(0, 8);
  for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return id;
}

}  // namespace

Hasil<std::string> hash_kata_sandi(std::string_view password) {
  auto hash = crypto::bcrypt_hash(password, 12);
  if (!hash) return gagal_internal(fmt::format("Gagal hash kata sandi: {}", hash.error()));
  return std::move(*hash);
}

Hasil<std::vector<model::PenggunaResponse>> daftar_pengguna(const db::Pool& pool) {
  return repository::ambil_semua_pengguna(pool);
}

Hasil<std::string> tambah_pengguna(const db::Pool& pool, const model::TambahPenggunaRequest& req) {
  if (text::is_blank(req.nama_lengkap) || text::is_blank(req.nama_pengguna) || text::is_blank(req.kata_sandi))
    return ditolak("Nama lengkap, username, dan kata sandi wajib diisi");
  if (req.kata_sandi.size() < kPanjangMinimalKataSandi) return ditolak("Kata sandi minimal 4 karakter");
  if (!peran_pengguna(req.peran)) return ditolak("Peran tidak valid. Pilih: pemilik, apoteker, kasir, atau gudang");

  // This look-up gives the usual message; the unique key on the name decides a race.
  ZV_TRY(const auto jumlah, repository::hitung_nama_pengguna(pool, req.nama_pengguna));
  if (jumlah > 0) return ditolak(fmt::format("Username '{}' sudah digunakan oleh pengguna lain", req.nama_pengguna));

  // Hashing and the id come first: nothing of them is repeated when the write is.
  ZV_TRY(const auto hash, hash_kata_sandi(req.kata_sandi));
  ZV_TRY(auto id, id_pengguna_baru());
  ZV_TRY_VOID(db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<void> {
        ZV_TRY_VOID(repository::simpan_pengguna(tx, id, req.nama_lengkap, req.nama_pengguna, hash, req.peran,
                                                req.nomor_telepon));
        return {};
      },
      {.target = kTarget}));
  return id;
}

Hasil<void> ubah_kata_sandi(const db::Pool& pool, const model::UbahKataSandiRequest& req, bool oleh_pemilik) {
  const bool lama_diberikan = req.kata_sandi_lama && !text::is_blank(*req.kata_sandi_lama);
  const std::string_view baru = text::trim(req.kata_sandi_baru);
  if (baru.size() < kPanjangMinimalKataSandi) return ditolak("Kata sandi baru minimal 4 karakter");

  ZV_TRY(const auto user, repository::cari_pengguna_by_id(pool, req.id_pengguna));
  if (!user) return tidak_ditemukan("Pengguna tidak ditemukan");

  // The old password decides the write: the update then only changes the hash it was
  // checked against. Both bcrypt steps run before the write, which alone is repeated.
  std::optional<std::string> diperiksa;
  if (!oleh_pemilik) {
    if (!lama_diberikan) return ditolak("Kata sandi lama wajib diisi");
    if (!cocokkan_kata_sandi(*req.kata_sandi_lama, user->kata_sandi_hash)) return ditolak("Kata sandi lama tidak cocok");
    diperiksa = user->kata_sandi_hash;
  }

  ZV_TRY(const auto hash, hash_kata_sandi(baru));
  return db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<void> {
        // The id as stored, whatever spelling the database matched.
        ZV_TRY(const auto changed, repository::update_kata_sandi_pengguna(tx, user->id_pengguna, hash, diperiksa));
        if (changed == 0) {
          if (diperiksa) return ditolak("Kata sandi lama tidak cocok");
          return tidak_ditemukan("Pengguna tidak ditemukan");
        }
        return {};
      },
      {.target = kTarget});
}

Hasil<std::vector<model::HakAksesRow>> daftar_hak_akses(const db::Pool& pool) {
  return repository::daftar_hak_akses(pool);
}

Hasil<void> perbarui_hak_akses(const db::Pool& pool, const model::UpdateHakAksesRequest& req) {
  if (!peran_pengguna(req.peran)) return ditolak("Peran tidak valid");
  if (req.peran == model::peran::kPemilik && req.bisa_akses == 0)
    return ditolak("Hak akses Pemilik tidak dapat dinonaktifkan");
  // One statement over every row of the pair (a range of a non-unique index): read
  // committed, so it locks those rows and no gap.
  return db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<void> {
        ZV_TRY_VOID(repository::update_hak_akses(tx, req.peran, req.kode_modul, req.bisa_akses));
        return {};
      },
      {.target = kTarget, .isolasi = db::Isolasi::ReadCommitted});
}

}  // namespace zenvaro::service

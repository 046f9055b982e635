#include "service/pengguna_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "model/peran.hpp"
#include "service/auth_service.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

namespace zenvaro::service {

namespace {

constexpr std::size_t kPanjangMinimalKataSandi = 4;  // bytes

bool peran_pengguna(std::string_view peran) {
  return std::ranges::find(model::peran::kPeranPengguna, peran) != model::peran::kPeranPengguna.end();
}

// "USR-" and the first eight hex digits of a fresh v4 UUID, upper case.
std::expected<std::string, std::string> id_pengguna_baru() {
  auto uuid = crypto::uuid_v4();
  if (!uuid) return std::unexpected(fmt::format("Gagal membuat ID pengguna: {}", uuid.error()));
  std::string id = "USR-" + uuid->substr(0, 8);
  for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return id;
}

}  // namespace

std::expected<std::string, std::string> hash_kata_sandi(std::string_view password) {
  auto hash = crypto::bcrypt_hash(password, 12);
  if (!hash) return std::unexpected(fmt::format("Gagal hash kata sandi: {}", hash.error()));
  return std::move(*hash);
}

db::Result<std::vector<model::PenggunaResponse>> daftar_pengguna(const db::Pool& pool) {
  return repository::ambil_semua_pengguna(pool);
}

std::expected<std::string, std::string> tambah_pengguna(const db::Pool& pool, const TambahPenggunaRequest& req) {
  if (text::is_blank(req.nama_lengkap) || text::is_blank(req.nama_pengguna) || text::is_blank(req.kata_sandi))
    return std::unexpected(std::string("Nama lengkap, username, dan kata sandi wajib diisi"));
  if (req.kata_sandi.size() < kPanjangMinimalKataSandi)
    return std::unexpected(std::string("Kata sandi minimal 4 karakter"));
  if (!peran_pengguna(req.peran))
    return std::unexpected(std::string("Peran tidak valid. Pilih: pemilik, apoteker, kasir, atau gudang"));

  auto jumlah = repository::hitung_nama_pengguna(pool, req.nama_pengguna);
  if (!jumlah) return std::unexpected(std::move(jumlah.error().message));
  if (*jumlah > 0)
    return std::unexpected(fmt::format("Username '{}' sudah digunakan oleh pengguna lain", req.nama_pengguna));

  auto hash = hash_kata_sandi(req.kata_sandi);
  if (!hash) return std::unexpected(std::move(hash.error()));
  auto id = id_pengguna_baru();
  if (!id) return std::unexpected(std::move(id.error()));

  auto saved =
      repository::simpan_pengguna(pool, *id, req.nama_lengkap, req.nama_pengguna, *hash, req.peran, req.nomor_telepon);
  if (!saved) return std::unexpected(std::move(saved.error().message));
  return std::move(*id);
}

std::expected<void, std::string> ubah_kata_sandi(const db::Pool& pool, const UbahKataSandiRequest& req,
                                                 bool oleh_pemilik) {
  const bool lama_diberikan = req.kata_sandi_lama && !text::is_blank(*req.kata_sandi_lama);
  const std::string_view baru = text::trim(req.kata_sandi_baru);
  if (baru.size() < kPanjangMinimalKataSandi) return std::unexpected(std::string("Kata sandi baru minimal 4 karakter"));

  auto user = repository::cari_pengguna_by_id(pool, req.id_pengguna);
  if (!user) return std::unexpected(std::move(user.error().message));
  if (!*user) return std::unexpected(std::string("Pengguna tidak ditemukan"));

  if (!oleh_pemilik) {
    if (!lama_diberikan) return std::unexpected(std::string("Kata sandi lama wajib diisi"));
    if (!cocokkan_kata_sandi(*req.kata_sandi_lama, (*user)->kata_sandi_hash))
      return std::unexpected(std::string("Kata sandi lama tidak cocok"));
  }

  auto hash = hash_kata_sandi(baru);
  if (!hash) return std::unexpected(std::move(hash.error()));
  auto changed = repository::update_kata_sandi_pengguna(pool, req.id_pengguna, *hash);
  if (!changed) return std::unexpected(std::move(changed.error().message));
  if (*changed == 0) return std::unexpected(std::string("Pengguna tidak ditemukan"));
  return {};
}

db::Result<std::vector<repository::HakAksesRow>> daftar_hak_akses(const db::Pool& pool) {
  return repository::daftar_hak_akses(pool);
}

std::expected<void, std::string> perbarui_hak_akses(const db::Pool& pool, std::string_view peran,
                                                    std::string_view kode_modul, std::int8_t bisa_akses) {
  if (!peran_pengguna(peran)) return std::unexpected(std::string("Peran tidak valid"));
  if (peran == model::peran::kPemilik && bisa_akses == 0)
    return std::unexpected(std::string("Hak akses Pemilik tidak dapat dinonaktifkan"));
  auto r = repository::update_hak_akses(pool, peran, kode_modul, bisa_akses);
  if (!r) return std::unexpected(std::move(r.error().message));
  return {};
}

}  // namespace zenvaro::service

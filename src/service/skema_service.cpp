/*
 * Adds the built-in columns first, then makes the administrator's bcrypt hash usable, leaving by
 * the first exit that applies. A stored "$2b$" hash ends the run before the initial password
 * matters, so bcrypt work happens only for a missing account or another kind of hash.
 */
#include "service/skema_service.hpp"

#include "repository/skema_repository.hpp"
#include "util/crypto.hpp"

namespace zenvaro::service {

KeputusanSeed putuskan_hash_admin(std::string_view stored, std::string_view initial_password) {
  if (stored.starts_with("$2b$")) return KeputusanSeed::Simpan;
  // A "$2y$" hash of the initial password stays; one of another password, or a malformed one,
  // makes bcrypt_verify return false and is replaced.
  if (stored.starts_with("$2") && crypto::bcrypt_verify(initial_password, stored)) return KeputusanSeed::Simpan;
  return KeputusanSeed::Ganti;
}

std::expected<std::string, std::string> hash_kata_sandi_bawaan(std::string_view initial_password) {
  return crypto::bcrypt_hash(initial_password, 12);
}

Hasil<void> inisialisasi_skema_otomatis(const db::Pool& pool, const std::optional<std::string>& initial_password) {
  repository::tambah_kolom_bawaan(pool);

  ZV_TRY(const auto admin, repository::cari_admin(pool));

  const bool needs_password = !admin || !admin->kata_sandi_hash.starts_with("$2b$");
  if (!needs_password) return {};
  if (!initial_password)
    return ditolak("ADMIN_INITIAL_PASSWORD tidak diatur; akun admin tidak dibuat dan kata sandinya tidak diubah");

  if (admin && putuskan_hash_admin(admin->kata_sandi_hash, *initial_password) == KeputusanSeed::Simpan) return {};

  auto hash = hash_kata_sandi_bawaan(*initial_password);
  if (!hash) return gagal_internal(std::move(hash.error()));
  return db::discard(admin ? repository::update_hash_admin(pool, *hash) : repository::insert_admin(pool, *hash));
}

}  // namespace zenvaro::service

// Start-up schema additions and the administrator seed.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service {

// What the seed does with a stored administrator hash.
enum class KeputusanSeed { Simpan, Ganti };
// "$2b$" is kept; another "$2" hash is kept when it verifies against the initial
// password; anything else is replaced.
KeputusanSeed putuskan_hash_admin(std::string_view stored, std::string_view initial_password);

// bcrypt "$2b$12$" hash of the initial administrator password with a fresh salt.
std::expected<std::string, std::string> hash_kata_sandi_bawaan(std::string_view initial_password);

// Adds the two columns, then makes sure an administrator can log in with the
// initial password (ADMIN_INITIAL_PASSWORD; without it nothing is written).
Hasil<void> inisialisasi_skema_otomatis(const db::Pool& pool, const std::optional<std::string>& initial_password);

}  // namespace zenvaro::service

// Settings read from the environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zenvaro::config {

inline constexpr std::string_view kDefaultDatabaseUrl = "mysql://root@127.0.0.1:3308/rodevarivede";
inline constexpr std::uint16_t kDefaultPort = 8088;

// DATABASE_URL when it holds something besides white space (used untrimmed), else the
// default URL; writes one info line under zenvaro::config saying which.
std::string ambil_database_url();

// The URL with its password replaced by "****".
std::string samarkan_database_url(std::string_view url);

// PORT when it is an optional "+" and decimal digits worth at most 65535, else 8088.
std::uint16_t parse_port(const char* value);  // nullptr = absent
std::uint16_t baca_port();

// Token-signing key: JWT_SECRET when it holds a non-blank value; otherwise the random
// key drawn by `siapkan_kunci_jwt`.
std::string ambil_kunci_jwt();
// Called once at start-up: draws the process key when JWT_SECRET is blank or absent
// and logs a warning that tokens will not outlive a restart.
void siapkan_kunci_jwt();

// The initial administrator password (ADMIN_INITIAL_PASSWORD) when it is not blank.
std::optional<std::string> ambil_kata_sandi_admin_awal();

}  // namespace zenvaro::config

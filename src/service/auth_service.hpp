// Login tokens, the password rule, login and supervisor authorisation.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "model/auth.hpp"
#include "model/claims.hpp"
#include "model/pengguna.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service {

inline constexpr std::uint64_t kMasaBerlakuToken = 86'400;  // seconds
inline constexpr std::uint64_t kToleransiKedaluwarsa = 60;  // seconds past exp still accepted

// The key that signs and checks tokens, given once at start-up (tests may change it).
// Until it is given the key is empty, and no token checks.
void pasang_kunci_token(std::string kunci);

// Current UTC time in whole seconds since the epoch.
std::uint64_t detik_sekarang();

// HS256 compact token of the claims as given, signed with the current signing key.
std::expected<std::string, std::string> tandatangani_claims(const model::Claims& claims);
// Token for a login: exp = now + 86400.
std::expected<std::string, std::string> terbitkan_token(std::string_view id_pengguna, std::string_view nama_lengkap,
                                                        std::string_view peran);

// Checks a token as the client sent it (no prefix); the error is a reason for
// diagnostics only.
std::expected<model::Claims, std::string> verifikasi_token(std::string_view token);
std::expected<model::Claims, std::string> verifikasi_token(std::string_view token, std::uint64_t now);

// A stored value starting with "$2" is a bcrypt hash (a malformed one never matches);
// any other stored value is a legacy clear-text password, compared in constant time.
bool cocokkan_kata_sandi(std::string_view password, std::string_view stored);

// Blank fields are refused; wrong credentials are forbidden ("Nama pengguna atau kata
// sandi salah"); a failed look-up is a database failure, a failed signing an internal one.
Hasil<model::LoginResponse> proses_login(const db::Pool& pool, const model::LoginRequest& req,
                                         std::string_view alamat_ip);

// The supervisor when the credentials belong to an active owner or pharmacist;
// forbidden otherwise.
Hasil<model::PenggunaResponse> verifikasi_supervisor(const db::Pool& pool,
                                                     const model::SupervisorAuthorizeRequest& req);

}  // namespace zenvaro::service

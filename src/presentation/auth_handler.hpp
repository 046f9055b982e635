// Session guard, role gate and the /api/auth routes.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "db/database.hpp"
#include "http/extract.hpp"
#include "model/claims.hpp"
#include "model/peran.hpp"
#include "service/auth_service.hpp"

namespace zenvaro::presentation {

inline constexpr std::string_view kSesiTidakAda = "Sesi login tidak ditemukan. Silakan login terlebih dahulu.";
inline constexpr std::string_view kSesiTidakSah = "Sesi login telah kedaluwarsa atau tidak sah.";

// The claims of the request's token, or the 401 answer to return unchanged.
std::expected<model::Claims, http::Response> cek_sesi_login(const http::Headers& headers);

// Nothing when the role is one of `roles` (exact bytes), else the 403 answer.
std::optional<http::Response> cek_peran(const model::Claims& claims, std::span<const std::string_view> roles);

// POST /api/auth/login
http::Response login_handler(db::Pool pool, http::Peer peer, http::Json<service::LoginRequest> body);
// POST /api/auth/verify
http::Response verifikasi_token_handler(http::AnyJson body);
// POST /api/auth/supervisor-authorize
http::Response otorisasi_supervisor_handler(db::Pool pool, http::Json<service::SupervisorAuthorizeRequest> body);

}  // namespace zenvaro::presentation

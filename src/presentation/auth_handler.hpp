// The /api/auth routes.
#pragma once

#include "db/database.hpp"
#include "http/extract.hpp"
#include "presentation/sesi.hpp"
#include "service/auth_service.hpp"

namespace zenvaro::presentation {

// POST /api/auth/login
http::Response login_handler(db::Pool pool, http::Peer peer, http::Json<service::LoginRequest> body);
// POST /api/auth/verify
http::Response verifikasi_token_handler(http::AnyJson body);
// POST /api/auth/supervisor-authorize
http::Response otorisasi_supervisor_handler(db::Pool pool, http::Json<service::SupervisorAuthorizeRequest> body);

}  // namespace zenvaro::presentation

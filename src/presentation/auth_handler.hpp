// The /api/auth routes; the session guard and the role gate come with them (sesi.hpp).
#pragma once

#include "db/database.hpp"
#include "http/extract.hpp"
#include "model/auth.hpp"
#include "presentation/sesi.hpp"

namespace zenvaro::presentation {

// POST /api/auth/login
http::Response login_handler(db::Pool pool, http::Peer peer, http::Json<model::LoginRequest> body);
// POST /api/auth/verify
http::Response verifikasi_token_handler(http::AnyJson body);
// POST /api/auth/supervisor-authorize
http::Response otorisasi_supervisor_handler(db::Pool pool, http::Json<model::SupervisorAuthorizeRequest> body);

}  // namespace zenvaro::presentation

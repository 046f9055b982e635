// Finance routes.
#pragma once

#include "db/database.hpp"
#include "http/extract.hpp"

namespace zenvaro::presentation {

// GET /api/keuangan/profil (open)
http::Response ambil_profil_handler(db::Pool pool);

}  // namespace zenvaro::presentation

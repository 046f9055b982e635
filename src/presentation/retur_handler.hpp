// Route of sales returns.
#pragma once

#include "db/database.hpp"
#include "http/extract.hpp"
#include "model/retur.hpp"
#include "presentation/sesi.hpp"

namespace zenvaro::presentation {

// POST /api/pos/retur (any logged-in role)
http::Response retur_penjualan_handler(db::Pool pool, http::Json<model::ReturPenjualanRequest> body, Sesi<> sesi);

}  // namespace zenvaro::presentation

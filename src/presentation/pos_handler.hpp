// Point-of-sale routes: the sale.
#pragma once

#include "db/database.hpp"
#include "http/extract.hpp"
#include "presentation/sesi.hpp"
#include "service/penjualan_service.hpp"

namespace zenvaro::presentation {

// POST /api/pos/penjualan (any logged-in user)
http::Response simpan_penjualan_handler(db::Pool pool, http::Json<service::SimpanPenjualanRequest> body, Sesi<> sesi);

}  // namespace zenvaro::presentation

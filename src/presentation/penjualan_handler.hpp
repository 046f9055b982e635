// Routes of the sale: recording it, the counter's catalogue and the receipt.
#pragma once

#include <string>

#include "db/database.hpp"
#include "http/extract.hpp"
#include "model/penjualan.hpp"
#include "presentation/sesi.hpp"

namespace zenvaro::presentation {

// POST /api/pos/penjualan (any logged-in user)
http::Response simpan_penjualan_handler(db::Pool pool, http::Json<model::SimpanPenjualanRequest> body, Sesi<> sesi);
// GET /api/pos/katalog (open): the active drugs
http::Response katalog_pos_handler(db::Pool pool, http::Query<model::KatalogQuery> query);
// GET /api/pos/nota/:nomor_nota (any logged-in role)
http::Response ambil_nota_handler(db::Pool pool, http::Path<std::string> nomor_nota, Sesi<> sesi);

}  // namespace zenvaro::presentation

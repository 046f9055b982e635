// Payment-method routes.
#pragma once

#include <string>

#include "db/database.hpp"
#include "http/extract.hpp"
#include "model/metode_pembayaran.hpp"
#include "model/peran.hpp"
#include "presentation/sesi.hpp"

namespace zenvaro::presentation {

// GET /api/keuangan/metode-pembayaran (open)
http::Response daftar_metode_pembayaran_handler(db::Pool pool, http::Query<model::AktifSajaQuery> query);
// POST /api/keuangan/metode-pembayaran (owner)
http::Response simpan_metode_bayar_handler(db::Pool pool, http::Json<model::SimpanMetodeBayarRequest> body,
                                           Sesi<model::peran::kHanyaPemilik>);
// DELETE /api/keuangan/metode-pembayaran/:id (owner)
http::Response hapus_metode_pembayaran_handler(db::Pool pool, http::Path<std::string> id,
                                               Sesi<model::peran::kHanyaPemilik>);

}  // namespace zenvaro::presentation

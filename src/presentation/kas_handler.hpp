// Cash and bank transfers and operating expenses (owner).
#pragma once

#include "db/database.hpp"
#include "http/extract.hpp"
#include "model/kas.hpp"
#include "model/peran.hpp"
#include "presentation/sesi.hpp"

namespace zenvaro::presentation {

// POST /api/keuangan/mutasi
http::Response mutasi_kas_handler(db::Pool pool, http::Json<model::MutasiKasRequest> body,
                                  Sesi<model::peran::kHanyaPemilik> sesi);
// POST /api/keuangan/beban
http::Response beban_operasional_handler(db::Pool pool, http::Json<model::BebanOperasionalRequest> body,
                                         Sesi<model::peran::kHanyaPemilik> sesi);

}  // namespace zenvaro::presentation

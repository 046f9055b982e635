// The financial reports (owner).
#pragma once

#include "db/database.hpp"
#include "http/extract.hpp"
#include "model/laporan_keuangan.hpp"
#include "model/peran.hpp"
#include "presentation/sesi.hpp"

namespace zenvaro::presentation {

// GET /api/keuangan/laba-rugi
http::Response laba_rugi_handler(db::Pool pool, http::Query<model::PeriodeQuery> query,
                                 Sesi<model::peran::kHanyaPemilik>);
// GET /api/keuangan/neraca
http::Response neraca_handler(db::Pool pool, Sesi<model::peran::kHanyaPemilik>);

}  // namespace zenvaro::presentation

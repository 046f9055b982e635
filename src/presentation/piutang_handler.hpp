// Receivable routes (owner).
#pragma once

#include "db/database.hpp"
#include "http/extract.hpp"
#include "model/peran.hpp"
#include "model/piutang.hpp"
#include "presentation/sesi.hpp"

namespace zenvaro::presentation {

// GET /api/keuangan/piutang
http::Response daftar_piutang_handler(db::Pool pool, Sesi<model::peran::kHanyaPemilik>);
// POST /api/keuangan/piutang/bayar
http::Response bayar_piutang_handler(db::Pool pool, http::Json<model::BayarPiutangRequest> body,
                                     Sesi<model::peran::kHanyaPemilik> sesi);

}  // namespace zenvaro::presentation

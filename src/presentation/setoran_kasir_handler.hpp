// Cashiers' deposits: those awaiting verification, and the verification.
#pragma once

#include <cstdint>

#include "db/database.hpp"
#include "http/extract.hpp"
#include "model/peran.hpp"
#include "model/setoran_kasir.hpp"
#include "presentation/sesi.hpp"

namespace zenvaro::presentation {

// GET /api/keuangan/setoran-kasir/pending
http::Response daftar_setoran_kasir_pending_handler(db::Pool pool, Sesi<model::peran::kPemilikAdminKeuangan>);
// POST /api/keuangan/setoran-kasir/:id/verifikasi
http::Response verifikasi_setoran_kasir_handler(db::Pool pool, http::Path<std::int64_t> id,
                                                http::Json<model::VerifikasiSetoranKasirRequest> body,
                                                Sesi<model::peran::kPemilikAdminKeuangan> sesi);

}  // namespace zenvaro::presentation

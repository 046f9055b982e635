// Routes of cashier shifts: opening, the active shift, the close and the Z-report.
#pragma once

#include <cstdint>

#include "db/database.hpp"
#include "http/extract.hpp"
#include "model/sesi_kasir.hpp"
#include "presentation/sesi.hpp"

namespace zenvaro::presentation {

// POST /api/pos/shift/buka (any logged-in role)
http::Response buka_shift_handler(db::Pool pool, http::Json<model::BukaShiftRequest> body, Sesi<> sesi);
// GET /api/pos/shift/aktif (any logged-in role): always the default terminal
http::Response shift_aktif_handler(db::Pool pool, Sesi<> sesi);
// POST /api/pos/shift/tutup (any logged-in role)
http::Response tutup_shift_handler(db::Pool pool, http::Json<model::TutupShiftRequest> body, Sesi<> sesi);
// GET /api/pos/shift/:id/z-report (any logged-in role)
http::Response z_report_handler(db::Pool pool, http::Path<std::int64_t> id, Sesi<> sesi);

}  // namespace zenvaro::presentation

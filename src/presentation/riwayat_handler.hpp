// Routes of the read-only lists: the sales history, the returns list and the dashboard.
#pragma once

#include "db/database.hpp"
#include "http/extract.hpp"
#include "model/halaman.hpp"
#include "model/peran.hpp"
#include "presentation/sesi.hpp"

namespace zenvaro::presentation {

// GET /api/pos/riwayat (any logged-in role)
http::Response riwayat_penjualan_handler(db::Pool pool, http::Query<model::HalamanQuery> query, Sesi<> sesi);
// GET /api/pos/retur/daftar (any logged-in role): the 100 newest returns
http::Response daftar_retur_handler(db::Pool pool, Sesi<> sesi);
// GET /api/dashboard/penjualan-harian (owner, pharmacist): sales per day, last 30 days
http::Response dashboard_penjualan_harian_handler(db::Pool pool, Sesi<model::peran::kPemilikApoteker>);
// GET /api/dashboard/top-obat (owner, pharmacist): the ten drugs sold most, last 30 days
http::Response dashboard_top_obat_handler(db::Pool pool, Sesi<model::peran::kPemilikApoteker>);

}  // namespace zenvaro::presentation

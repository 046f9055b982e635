// Goods-receipt routes: the posting of a supplier's invoice and the receipt history.
#pragma once

#include "db/database.hpp"
#include "http/extract.hpp"
#include "model/pengadaan.hpp"
#include "presentation/sesi.hpp"

namespace zenvaro::presentation {

// POST /api/pengadaan/penerimaan (owner, pharmacist, store room)
http::Response simpan_penerimaan_handler(db::Pool pool, http::Json<model::SimpanPenerimaanRequest> body,
                                         Sesi<model::peran::kPemilikApotekerGudang> sesi);
// GET /api/pengadaan/penerimaan (owner, pharmacist, store room)
http::Response daftar_penerimaan_handler(db::Pool pool, Sesi<model::peran::kPemilikApotekerGudang> sesi);

}  // namespace zenvaro::presentation

// Stock routes: stock-taking, batch status, stock card and stock lists.
#pragma once

#include <cstdint>
#include <string>

#include "db/database.hpp"
#include "http/extract.hpp"
#include "presentation/sesi.hpp"
#include "model/stok.hpp"

namespace zenvaro::presentation {

// POST /api/inventori/opname (owner, pharmacist, store room)
http::Response simpan_stok_opname_handler(db::Pool pool, http::Json<model::StokOpnameRequest> body,
                                          Sesi<model::peran::kPemilikApotekerGudang> sesi);
// PUT /api/inventori/batch/:id_batch/status (owner, pharmacist)
http::Response update_status_batch_detail_handler(db::Pool pool, http::Path<std::int32_t> id_batch,
                                                  http::Json<model::UpdateBatchStatusDetailRequest> body,
                                                  Sesi<model::peran::kPemilikApoteker> sesi);
// POST /api/inventori/batch/status (any session)
http::Response update_status_batch_handler(db::Pool pool, http::Json<model::UpdateBatchStatusRequest> body,
                                           Sesi<> sesi);
// GET /api/inventori/kartu-stok/:id_obat (open)
http::Response daftar_kartu_stok_handler(db::Pool pool, http::Path<std::string> id_obat);
// GET /api/inventori/stok-menipis (open)
http::Response daftar_stok_menipis_handler(db::Pool pool);
// GET /api/inventori/batch-expired?hari= (open; 90 days by default)
http::Response daftar_batch_expired_handler(db::Pool pool, http::Query<model::HariQuery> query);
// GET /api/inventori/batch-karantina (owner, pharmacist, store room)
http::Response daftar_batch_karantina_handler(db::Pool pool, Sesi<model::peran::kPemilikApotekerGudang>);
// GET /api/inventori/batch-detail/:id_obat/:id_batch (open)
http::Response ambil_batch_detail_handler(db::Pool pool, http::Path2<std::string, std::int32_t> path);

}  // namespace zenvaro::presentation

// Drug master routes under /api/inventori.
#pragma once

#include <string>

#include "db/database.hpp"
#include "http/extract.hpp"
#include "presentation/sesi.hpp"
#include "service/inventori_service.hpp"

namespace zenvaro::presentation {

// POST /api/inventori/obat (owner, pharmacist, store room)
http::Response tambah_obat_handler(db::Pool pool, http::Json<service::TambahObatRequest> body,
                                   Sesi<model::peran::kPemilikApotekerGudang>);
// PUT /api/inventori/obat/:id_obat (owner, pharmacist)
http::Response update_obat_handler(db::Pool pool, http::Path<std::string> id_obat,
                                   http::Json<service::UpdateObatRequest> body, Sesi<model::peran::kPemilikApoteker>);
// DELETE /api/inventori/obat/:id_obat (owner, pharmacist)
http::Response nonaktifkan_obat_handler(db::Pool pool, http::Path<std::string> id_obat,
                                        Sesi<model::peran::kPemilikApoteker>);
// POST /api/inventori/obat/:id_obat/aktifkan (owner, pharmacist)
http::Response aktifkan_obat_handler(db::Pool pool, http::Path<std::string> id_obat,
                                     Sesi<model::peran::kPemilikApoteker>);

}  // namespace zenvaro::presentation

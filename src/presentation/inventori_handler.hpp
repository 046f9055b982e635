// Drug catalogue routes: the drug list, the barcode look-up, and drug creation, update,
// deactivation and reactivation.
#pragma once

#include <string>

#include "db/database.hpp"
#include "http/extract.hpp"
#include "model/obat.hpp"
#include "presentation/sesi.hpp"

namespace zenvaro::presentation {

// GET /api/inventori/obat (open)
http::Response daftar_obat_handler(db::Pool pool, http::Query<model::ObatListQuery> query);
// GET /api/inventori/barcode/:code (open)
http::Response cari_barcode_handler(db::Pool pool, http::Path<std::string> code);

// POST /api/inventori/obat (owner, pharmacist, store room)
http::Response tambah_obat_handler(db::Pool pool, http::Json<model::TambahObatRequest> body,
                                   Sesi<model::peran::kPemilikApotekerGudang>);
// PUT /api/inventori/obat/:id_obat (owner, pharmacist)
http::Response update_obat_handler(db::Pool pool, http::Path<std::string> id_obat,
                                   http::Json<model::UpdateObatRequest> body, Sesi<model::peran::kPemilikApoteker>);
// DELETE /api/inventori/obat/:id_obat (owner, pharmacist)
http::Response nonaktifkan_obat_handler(db::Pool pool, http::Path<std::string> id_obat,
                                        Sesi<model::peran::kPemilikApoteker>);
// POST /api/inventori/obat/:id_obat/aktifkan (owner, pharmacist)
http::Response aktifkan_obat_handler(db::Pool pool, http::Path<std::string> id_obat,
                                     Sesi<model::peran::kPemilikApoteker>);

}  // namespace zenvaro::presentation

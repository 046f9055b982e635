// Supplier routes: the register of distributors (PBF).
#pragma once

#include <string>

#include "db/database.hpp"
#include "http/extract.hpp"
#include "model/pengadaan.hpp"
#include "presentation/sesi.hpp"

namespace zenvaro::presentation {

// GET /api/pengadaan/supplier (any session)
http::Response daftar_supplier_handler(db::Pool pool, Sesi<> sesi);
// POST /api/pengadaan/supplier/tambah (owner, pharmacist, store room)
http::Response tambah_supplier_handler(db::Pool pool, http::Json<model::TambahSupplierRequest> body,
                                       Sesi<model::peran::kPemilikApotekerGudang> sesi);
// PUT /api/pengadaan/supplier/:id (owner, pharmacist, store room)
http::Response update_supplier_handler(db::Pool pool, http::Path<std::string> id,
                                       http::Json<model::UpdateSupplierRequest> body,
                                       Sesi<model::peran::kPemilikApotekerGudang> sesi);

}  // namespace zenvaro::presentation

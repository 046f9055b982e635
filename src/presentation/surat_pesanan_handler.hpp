// Purchase-order routes: creation, list, detail, closing and deletion.
#pragma once

#include <string>

#include "db/database.hpp"
#include "http/extract.hpp"
#include "model/pengadaan.hpp"
#include "presentation/sesi.hpp"

namespace zenvaro::presentation {

// POST /api/pengadaan/sp (owner, pharmacist)
http::Response buat_sp_handler(db::Pool pool, http::Json<model::BuatSpRequest> body,
                               Sesi<model::peran::kPemilikApoteker> sesi);
// GET /api/pengadaan/sp (owner, pharmacist, store room, cashier)
http::Response daftar_sp_handler(db::Pool pool, Sesi<model::peran::kPemilikApotekerGudangKasir> sesi);
// GET /api/pengadaan/sp/:nomor_sp (owner, pharmacist, store room, cashier)
http::Response ambil_sp_handler(db::Pool pool, http::Path<std::string> nomor_sp,
                                Sesi<model::peran::kPemilikApotekerGudangKasir> sesi);
// PUT /api/pengadaan/sp/:nomor_sp/tutup (owner, pharmacist)
http::Response tutup_sp_handler(db::Pool pool, http::Path<std::string> nomor_sp,
                                Sesi<model::peran::kPemilikApoteker> sesi);
// DELETE /api/pengadaan/sp/:nomor_sp (owner, pharmacist)
http::Response hapus_sp_handler(db::Pool pool, http::Path<std::string> nomor_sp,
                                Sesi<model::peran::kPemilikApoteker> sesi);

}  // namespace zenvaro::presentation

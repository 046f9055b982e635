// Payables routes: the open payables, the payments of one receipt, and a payment.
#pragma once

#include <string>

#include "db/database.hpp"
#include "http/extract.hpp"
#include "model/pengadaan.hpp"
#include "presentation/sesi.hpp"

namespace zenvaro::presentation {

// GET /api/pengadaan/hutang (owner, pharmacist, store room)
http::Response daftar_hutang_handler(db::Pool pool, Sesi<model::peran::kPemilikApotekerGudang> sesi);
// GET /api/pengadaan/hutang/riwayat/:nomor_penerimaan (owner, pharmacist, store room)
http::Response daftar_riwayat_bayar_hutang_handler(db::Pool pool, http::Path<std::string> nomor_penerimaan,
                                                   Sesi<model::peran::kPemilikApotekerGudang> sesi);
// POST /api/pengadaan/bayar-hutang (owner, pharmacist)
http::Response bayar_hutang_handler(db::Pool pool, http::Json<model::BayarHutangRequest> body,
                                    Sesi<model::peran::kPemilikApoteker> sesi);

}  // namespace zenvaro::presentation

// Routes of the drug master's vocabularies: classes, categories, indications and unit
// names.
#pragma once

#include <cstdint>

#include "db/database.hpp"
#include "http/extract.hpp"
#include "model/kosakata_obat.hpp"
#include "presentation/sesi.hpp"

namespace zenvaro::presentation {

// GET (open) and POST (owner, pharmacist, store room) /api/inventori/golongan
http::Response daftar_golongan_handler(db::Pool pool);
http::Response tambah_golongan_handler(db::Pool pool, http::Json<model::TambahGolonganRequest> body,
                                       Sesi<model::peran::kPemilikApotekerGudang>);
// GET (open) and POST (owner, pharmacist, store room) /api/inventori/kategori
http::Response daftar_kategori_handler(db::Pool pool);
http::Response tambah_kategori_handler(db::Pool pool, http::Json<model::TambahKategoriRequest> body,
                                       Sesi<model::peran::kPemilikApotekerGudang>);
// GET (open) and POST (owner, pharmacist, store room) /api/inventori/indikasi
http::Response daftar_indikasi_handler(db::Pool pool);
http::Response tambah_indikasi_handler(db::Pool pool, http::Json<model::TambahIndikasiRequest> body,
                                       Sesi<model::peran::kPemilikApotekerGudang>);

// /api/inventori/master-satuan: GET open; POST and PUT /:id owner, pharmacist, store
// room; DELETE /:id owner, pharmacist.
http::Response daftar_master_satuan_handler(db::Pool pool);
http::Response tambah_master_satuan_handler(db::Pool pool, http::Json<model::TambahMasterSatuanRequest> body,
                                            Sesi<model::peran::kPemilikApotekerGudang>);
http::Response update_master_satuan_handler(db::Pool pool, http::Path<std::int32_t> id,
                                            http::Json<model::UpdateMasterSatuanRequest> body,
                                            Sesi<model::peran::kPemilikApotekerGudang>);
http::Response nonaktifkan_master_satuan_handler(db::Pool pool, http::Path<std::int32_t> id,
                                                 Sesi<model::peran::kPemilikApoteker>);

}  // namespace zenvaro::presentation

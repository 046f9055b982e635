// Drug catalogue routes: the drug list, the barcode look-up and the vocabularies.
#pragma once

#include <cstdint>
#include <string>

#include "db/database.hpp"
#include "http/extract.hpp"
#include "presentation/sesi.hpp"
#include "service/inventori_service.hpp"

namespace zenvaro::presentation {

// GET /api/inventori/obat (open)
http::Response daftar_obat_handler(db::Pool pool, http::Query<service::ObatListQuery> query);
// GET /api/inventori/barcode/:code (open)
http::Response cari_barcode_handler(db::Pool pool, http::Path<std::string> code);

// GET (open) and POST (owner, pharmacist, store room) /api/inventori/golongan
http::Response daftar_golongan_handler(db::Pool pool);
http::Response tambah_golongan_handler(db::Pool pool, http::Json<service::TambahGolonganRequest> body,
                                       Sesi<model::peran::kPemilikApotekerGudang>);
// GET (open) and POST (owner, pharmacist, store room) /api/inventori/kategori
http::Response daftar_kategori_handler(db::Pool pool);
http::Response tambah_kategori_handler(db::Pool pool, http::Json<service::TambahKategoriRequest> body,
                                       Sesi<model::peran::kPemilikApotekerGudang>);
// GET (open) and POST (owner, pharmacist, store room) /api/inventori/indikasi
http::Response daftar_indikasi_handler(db::Pool pool);
http::Response tambah_indikasi_handler(db::Pool pool, http::Json<service::TambahIndikasiRequest> body,
                                       Sesi<model::peran::kPemilikApotekerGudang>);

// /api/inventori/master-satuan: GET open; POST and PUT /:id owner, pharmacist, store
// room; DELETE /:id owner, pharmacist.
http::Response daftar_master_satuan_handler(db::Pool pool);
http::Response tambah_master_satuan_handler(db::Pool pool, http::Json<service::TambahMasterSatuanRequest> body,
                                            Sesi<model::peran::kPemilikApotekerGudang>);
http::Response update_master_satuan_handler(db::Pool pool, http::Path<std::int32_t> id,
                                            http::Json<service::UpdateMasterSatuanRequest> body,
                                            Sesi<model::peran::kPemilikApotekerGudang>);
http::Response nonaktifkan_master_satuan_handler(db::Pool pool, http::Path<std::int32_t> id,
                                                 Sesi<model::peran::kPemilikApoteker>);

// Drug creation, update, deactivation and reactivation.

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

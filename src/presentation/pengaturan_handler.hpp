// Settings routes: users, passwords, access rights and the pharmacy profile.
#pragma once

#include "db/database.hpp"
#include "http/extract.hpp"
#include "model/pengguna.hpp"
#include "model/profil_apotek.hpp"
#include "presentation/sesi.hpp"

namespace zenvaro::presentation {

// GET /api/pengaturan/pengguna (owner)
http::Response daftar_pengguna_handler(db::Pool pool, Sesi<> sesi);
// POST /api/pengaturan/pengguna (owner)
http::Response tambah_pengguna_handler(db::Pool pool, http::Json<model::TambahPenggunaRequest> body, Sesi<> sesi);
// POST /api/pengaturan/pengguna/ubah-kata-sandi (owner for anyone, others for themselves)
http::Response ubah_kata_sandi_handler(db::Pool pool, http::Json<model::UbahKataSandiRequest> body, Sesi<> sesi);
// GET /api/pengaturan/hak-akses (owner, pharmacist)
http::Response daftar_hak_akses_handler(db::Pool pool, Sesi<model::peran::kPemilikApoteker>);
// PUT /api/pengaturan/hak-akses (owner)
http::Response update_hak_akses_handler(db::Pool pool, http::Json<model::UpdateHakAksesRequest> body,
                                        Sesi<model::peran::kHanyaPemilik>);
// PUT /api/pengaturan/profil (owner, pharmacist; PKP status and rate by the owner only)
http::Response update_profil_handler(db::Pool pool, http::Json<model::UpdateProfilRequest> body, Sesi<> sesi);

}  // namespace zenvaro::presentation

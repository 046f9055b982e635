// Settings routes: users, passwords, access rights and the pharmacy profile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/database.hpp"
#include "http/extract.hpp"
#include "http/json_reader.hpp"
#include "service/pengguna_service.hpp"

namespace zenvaro::presentation {

// Body of PUT /api/pengaturan/profil; an optional key absent or null keeps the stored value.
struct UpdateProfilRequest {
  std::string nama_apotek;
  std::string alamat_lengkap;
  std::string nomor_telepon;
  std::string nomor_sia;
  std::string nama_apoteker_pengelola;
  std::string nomor_sipa;
  std::string pesan_footer_struk;
  std::optional<double> ppn_default_persen;
  std::optional<std::string> status_pkp;
  std::optional<std::string> metode_ppn_default;
  std::optional<bool> pembulatan_aktif;
  std::optional<std::int32_t> kelipatan_pembulatan;
  std::optional<std::string> metode_pembulatan;
  std::optional<bool> mode_produksi;
};
ZV_DESCRIBE_STRUCT(UpdateProfilRequest, nama_apotek, alamat_lengkap, nomor_telepon, nomor_sia, nama_apoteker_pengelola,
                   nomor_sipa, pesan_footer_struk, ppn_default_persen, status_pkp, metode_ppn_default, pembulatan_aktif,
                   kelipatan_pembulatan, metode_pembulatan, mode_produksi)

// GET /api/pengaturan/pengguna (owner)
http::Response daftar_pengguna_handler(db::Pool pool, http::Headers headers);
// POST /api/pengaturan/pengguna (owner)
http::Response tambah_pengguna_handler(db::Pool pool, http::Headers headers,
                                       http::Json<service::TambahPenggunaRequest> body);
// POST /api/pengaturan/pengguna/ubah-kata-sandi (owner for anyone, others for themselves)
http::Response ubah_kata_sandi_handler(db::Pool pool, http::Headers headers,
                                       http::Json<service::UbahKataSandiRequest> body);
// GET /api/pengaturan/hak-akses (owner, pharmacist)
http::Response daftar_hak_akses_handler(db::Pool pool, http::Headers headers);
// PUT /api/pengaturan/hak-akses (owner)
http::Response update_hak_akses_handler(db::Pool pool, http::Headers headers,
                                        http::Json<service::UpdateHakAksesRequest> body);
// PUT /api/pengaturan/profil (owner, pharmacist; PKP status and rate by the owner only)
http::Response update_profil_handler(db::Pool pool, http::Headers headers, http::Json<UpdateProfilRequest> body);

}  // namespace zenvaro::presentation

// Finance rules: the pharmacy profile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/database.hpp"
#include "model/profil_apotek.hpp"
#include "service/hasil.hpp"
#include "util/describe.hpp"

namespace zenvaro::service {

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

// The stored profile; not found when there is no row 1.
Hasil<model::ProfilApotekRow> muat_profil_apotek(const db::Pool& pool);

// Merges the request into the stored row (read for update) and writes it back. Only
// the owner may change the PKP status and the rate (forbidden otherwise). The texts
// are whole: "Gagal memuat profil lama: …" and "Gagal memperbarui profil: …" for the
// database and the rules.
Hasil<void> perbarui_profil_apotek(const db::Pool& pool, UpdateProfilRequest req, bool oleh_pemilik);

}  // namespace zenvaro::service

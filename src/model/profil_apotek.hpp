// The pharmacy profile: the row of profil_apotek whose id_profil is 1, and its update.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/database.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

struct ProfilApotekRow {
  std::int32_t id_profil = 1;
  std::string nama_apotek;
  std::string alamat_lengkap;
  std::string nomor_telepon;
  std::optional<std::string> nomor_sia;
  std::string nama_apoteker_pengelola;
  std::optional<std::string> nomor_sipa;
  std::optional<std::string> logo_url;
  std::optional<std::string> pesan_footer_struk;
  db::Decimal ppn_default_persen;
  std::string status_pkp;          // "pkp" or "non_pkp"
  std::string metode_ppn_default;  // "include" or "exclude"
  std::int8_t pembulatan_aktif = 0;
  std::int32_t kelipatan_pembulatan = 0;
  std::string metode_pembulatan;  // "terdekat", "ke_bawah" or "ke_atas"
  std::optional<std::int8_t> mode_produksi;
};
ZV_DESCRIBE_STRUCT(ProfilApotekRow, id_profil, nama_apotek, alamat_lengkap, nomor_telepon, nomor_sia,
                   nama_apoteker_pengelola, nomor_sipa, logo_url, pesan_footer_struk, ppn_default_persen, status_pkp,
                   metode_ppn_default, pembulatan_aktif, kelipatan_pembulatan, metode_pembulatan, mode_produksi)

// The stored row, or the built-in default profile when there is none.
ProfilApotekRow profil_apotek_bawaan(std::optional<ProfilApotekRow> row);

// Body of PUT /api/pengaturan/profil, and what the update writes (every column but
// id_profil and logo_url). An optional key absent or null keeps the stored value: the
// service fills each one from the stored row before the write, so none is empty then.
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

}  // namespace zenvaro::model

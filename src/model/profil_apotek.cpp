/*
 * Turns a possibly absent profile row into a complete one; a stored row is passed on whole, with
 * its null fields left null and no defaults mixed in.
 */
#include "model/profil_apotek.hpp"

namespace zenvaro::model {

ProfilApotekRow profil_apotek_bawaan(std::optional<ProfilApotekRow> row) {
  if (row) return std::move(*row);
  // Initializers must follow the member order of ProfilApotekRow; one left out falls back to the
  // struct's own default, so pembulatan_aktif would become 0 instead of 1.
  return ProfilApotekRow{
      .id_profil = 1,
      .nama_apotek = "Deveva Lumora Sehat",
      .alamat_lengkap = "-",
      .nomor_telepon = "-",
      .nomor_sia = std::nullopt,
      .nama_apoteker_pengelola = "-",
      .nomor_sipa = std::nullopt,
      .logo_url = std::nullopt,
      .pesan_footer_struk = std::nullopt,
      .ppn_default_persen = db::Decimal{"11"},
      .status_pkp = "pkp",
      .metode_ppn_default = "include",
      .pembulatan_aktif = 1,
      .kelipatan_pembulatan = 100,
      .metode_pembulatan = "ke_atas",
      .mode_produksi = 0,
  };
}

}  // namespace zenvaro::model

#include "model/profil_apotek.hpp"

namespace zenvaro::model {

ProfilApotekRow profil_apotek_bawaan(std::optional<ProfilApotekRow> row) {
  if (row) return std::move(*row);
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

namespace {

nlohmann::json opsional(const std::optional<std::string>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json();
}

}  // namespace

nlohmann::json to_json(const ProfilApotekRow& p) {
  return nlohmann::json{
      {"id_profil", p.id_profil},
      {"nama_apotek", p.nama_apotek},
      {"alamat_lengkap", p.alamat_lengkap},
      {"nomor_telepon", p.nomor_telepon},
      {"nomor_sia", opsional(p.nomor_sia)},
      {"nama_apoteker_pengelola", p.nama_apoteker_pengelola},
      {"nomor_sipa", opsional(p.nomor_sipa)},
      {"logo_url", opsional(p.logo_url)},
      {"pesan_footer_struk", opsional(p.pesan_footer_struk)},
      {"ppn_default_persen", p.ppn_default_persen.text},
      {"status_pkp", p.status_pkp},
      {"metode_ppn_default", p.metode_ppn_default},
      {"pembulatan_aktif", static_cast<int>(p.pembulatan_aktif)},
      {"kelipatan_pembulatan", p.kelipatan_pembulatan},
      {"metode_pembulatan", p.metode_pembulatan},
      {"mode_produksi", p.mode_produksi ? nlohmann::json(static_cast<int>(*p.mode_produksi)) : nlohmann::json()},
  };
}

}  // namespace zenvaro::model

#include "repository/keuangan_repository.hpp"

#include "db/row_reader.hpp"

namespace zenvaro::repository {

namespace {
constexpr std::string_view kSelectProfil =
    "SELECT id_profil, nama_apotek, alamat_lengkap, nomor_telepon, nomor_sia, nama_apoteker_pengelola, nomor_sipa, "
    "logo_url, pesan_footer_struk, ppn_default_persen, status_pkp, metode_ppn_default, pembulatan_aktif, "
    "kelipatan_pembulatan, metode_pembulatan, mode_produksi FROM profil_apotek WHERE id_profil = 1";
}  // namespace

db::Result<std::optional<model::ProfilApotekRow>> ambil_profil_apotek(db::Executor sql) {
  return db::read_optional<model::ProfilApotekRow>(sql.fetch_optional(kSelectProfil));
}

db::Result<std::optional<model::ProfilApotekRow>> ambil_profil_apotek_untuk_diubah(db::Executor sql) {
  static const std::string untuk_diubah = std::string(kSelectProfil) + " FOR UPDATE";
  return db::read_optional<model::ProfilApotekRow>(sql.fetch_optional(untuk_diubah));
}

db::Result<void> update_profil_apotek(db::Executor sql, const model::PembaruanProfilApotek& p) {
  return db::discard(sql.execute(
      "UPDATE profil_apotek SET nama_apotek = ?, alamat_lengkap = ?, nomor_telepon = ?, nomor_sia = ?, "
      "nama_apoteker_pengelola = ?, nomor_sipa = ?, pesan_footer_struk = ?, ppn_default_persen = ?, status_pkp = ?, "
      "metode_ppn_default = ?, pembulatan_aktif = ?, kelipatan_pembulatan = ?, metode_pembulatan = ?, "
      "mode_produksi = ? WHERE id_profil = 1",
      {p.nama_apotek, p.alamat_lengkap, p.nomor_telepon, p.nomor_sia, p.nama_apoteker_pengelola, p.nomor_sipa,
       p.pesan_footer_struk, p.ppn_default_persen, p.status_pkp, p.metode_ppn_default,
       static_cast<std::int8_t>(p.pembulatan_aktif ? 1 : 0), p.kelipatan_pembulatan, p.metode_pembulatan,
       static_cast<std::int8_t>(p.mode_produksi ? 1 : 0)}));
}

}  // namespace zenvaro::repository

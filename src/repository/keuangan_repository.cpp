#include "repository/keuangan_repository.hpp"

namespace zenvaro::repository {

namespace {

template <class T>
bool baca(const db::Row& row, std::string_view kolom, T& out, db::Error& error) {
  auto v = row.get<T>(kolom);
  if (!v) {
    error = std::move(v.error());
    return false;
  }
  out = std::move(*v);
  return true;
}

}  // namespace

db::Result<std::optional<model::ProfilApotekRow>> ambil_profil_apotek(const db::Pool& pool) {
  auto row = pool.fetch_optional(
      "SELECT id_profil, nama_apotek, alamat_lengkap, nomor_telepon, nomor_sia, nama_apoteker_pengelola, nomor_sipa, "
      "logo_url, pesan_footer_struk, ppn_default_persen, status_pkp, metode_ppn_default, pembulatan_aktif, "
      "kelipatan_pembulatan, metode_pembulatan, mode_produksi FROM profil_apotek WHERE id_profil = 1");
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::optional<model::ProfilApotekRow>{};
  const db::Row& r = **row;
  model::ProfilApotekRow p;
  db::Error e;
  const bool ok =
      baca(r, "id_profil", p.id_profil, e) && baca(r, "nama_apotek", p.nama_apotek, e) &&
      baca(r, "alamat_lengkap", p.alamat_lengkap, e) && baca(r, "nomor_telepon", p.nomor_telepon, e) &&
      baca(r, "nomor_sia", p.nomor_sia, e) && baca(r, "nama_apoteker_pengelola", p.nama_apoteker_pengelola, e) &&
      baca(r, "nomor_sipa", p.nomor_sipa, e) && baca(r, "logo_url", p.logo_url, e) &&
      baca(r, "pesan_footer_struk", p.pesan_footer_struk, e) &&
      baca(r, "ppn_default_persen", p.ppn_default_persen, e) && baca(r, "status_pkp", p.status_pkp, e) &&
      baca(r, "metode_ppn_default", p.metode_ppn_default, e) && baca(r, "pembulatan_aktif", p.pembulatan_aktif, e) &&
      baca(r, "kelipatan_pembulatan", p.kelipatan_pembulatan, e) &&
      baca(r, "metode_pembulatan", p.metode_pembulatan, e) && baca(r, "mode_produksi", p.mode_produksi, e);
  if (!ok) return std::unexpected(std::move(e));
  return std::optional<model::ProfilApotekRow>{std::move(p)};
}

db::Result<void> update_profil_apotek(const db::Pool& pool, const model::PembaruanProfilApotek& p) {
  auto r = pool.execute(
      "UPDATE profil_apotek SET nama_apotek = ?, alamat_lengkap = ?, nomor_telepon = ?, nomor_sia = ?, "
      "nama_apoteker_pengelola = ?, nomor_sipa = ?, pesan_footer_struk = ?, ppn_default_persen = ?, status_pkp = ?, "
      "metode_ppn_default = ?, pembulatan_aktif = ?, kelipatan_pembulatan = ?, metode_pembulatan = ?, "
      "mode_produksi = ? WHERE id_profil = 1",
      {p.nama_apotek, p.alamat_lengkap, p.nomor_telepon, p.nomor_sia, p.nama_apoteker_pengelola, p.nomor_sipa,
       p.pesan_footer_struk, p.ppn_default_persen, p.status_pkp, p.metode_ppn_default,
       static_cast<std::int8_t>(p.pembulatan_aktif ? 1 : 0), p.kelipatan_pembulatan, p.metode_pembulatan,
       static_cast<std::int8_t>(p.mode_produksi ? 1 : 0)});
  if (!r) return std::unexpected(std::move(r.error()));
  return {};
}

}  // namespace zenvaro::repository

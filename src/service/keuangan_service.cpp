#include "service/keuangan_service.hpp"

#include "repository/keuangan_repository.hpp"
#include "util/text.hpp"

namespace zenvaro::service {

db::Result<std::optional<model::ProfilApotekRow>> muat_profil_apotek(const db::Pool& pool) {
  return repository::ambil_profil_apotek(pool);
}

std::expected<void, std::string> perbarui_profil_apotek(const db::Pool& pool, model::PembaruanProfilApotek p) {
  if (text::is_blank(p.nama_apotek)) return std::unexpected(std::string("Nama apotek tidak boleh kosong"));
  if (p.ppn_default_persen < 0.0 || p.ppn_default_persen > 100.0)
    return std::unexpected(std::string("Tarif PPN harus antara 0% dan 100%"));

  p.status_pkp = p.status_pkp == "pkp" ? "pkp" : "non_pkp";
  p.metode_ppn_default = p.metode_ppn_default == "exclude" ? "exclude" : "include";
  if (p.metode_pembulatan != "terdekat" && p.metode_pembulatan != "ke_bawah") p.metode_pembulatan = "ke_atas";
  if (p.kelipatan_pembulatan < 1) p.kelipatan_pembulatan = 100;

  auto r = repository::update_profil_apotek(pool, p);
  if (!r) return std::unexpected(std::move(r.error().message));
  return {};
}

}  // namespace zenvaro::service

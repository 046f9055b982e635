#include "service/keuangan_service.hpp"

#include "repository/keuangan_repository.hpp"
#include "util/text.hpp"

namespace zenvaro::service {

Hasil<model::ProfilApotekRow> muat_profil_apotek(const db::Pool& pool) {
  ZV_TRY(auto profil, repository::ambil_profil_apotek(pool));
  if (!profil) return tidak_ditemukan("Profil apotek belum dikonfigurasi");
  return std::move(*profil);
}

namespace {

model::PembaruanProfilApotek gabungkan(UpdateProfilRequest req, const model::ProfilApotekRow& lama) {
  model::PembaruanProfilApotek p;
  p.nama_apotek = std::move(req.nama_apotek);
  p.alamat_lengkap = std::move(req.alamat_lengkap);
  p.nomor_telepon = std::move(req.nomor_telepon);
  p.nomor_sia = std::move(req.nomor_sia);
  p.nama_apoteker_pengelola = std::move(req.nama_apoteker_pengelola);
  p.nomor_sipa = std::move(req.nomor_sipa);
  p.pesan_footer_struk = std::move(req.pesan_footer_struk);
  p.ppn_default_persen =
      req.ppn_default_persen ? *req.ppn_default_persen : lama.ppn_default_persen.to_double().value_or(11.0);
  p.status_pkp = req.status_pkp.value_or(lama.status_pkp);
  p.metode_ppn_default = req.metode_ppn_default.value_or(lama.metode_ppn_default);
  p.pembulatan_aktif = req.pembulatan_aktif.value_or(lama.pembulatan_aktif != 0);
  p.kelipatan_pembulatan = req.kelipatan_pembulatan.value_or(lama.kelipatan_pembulatan);
  p.metode_pembulatan = req.metode_pembulatan.value_or(lama.metode_pembulatan);
  p.mode_produksi = req.mode_produksi.value_or(lama.mode_produksi.value_or(0) != 0);
  return p;
}

// Checks the name and the rate and normalises the settings; the rule's text on failure.
std::optional<std::string> normalkan(model::PembaruanProfilApotek& p) {
  if (text::is_blank(p.nama_apotek)) return "Nama apotek tidak boleh kosong";
  if (p.ppn_default_persen < 0.0 || p.ppn_default_persen > 100.0) return "Tarif PPN harus antara 0% dan 100%";
  p.status_pkp = p.status_pkp == "pkp" ? "pkp" : "non_pkp";
  p.metode_ppn_default = p.metode_ppn_default == "exclude" ? "exclude" : "include";
  if (p.metode_pembulatan != "terdekat" && p.metode_pembulatan != "ke_bawah") p.metode_pembulatan = "ke_atas";
  if (p.kelipatan_pembulatan < 1) p.kelipatan_pembulatan = 100;
  return std::nullopt;
}

constexpr std::string_view kGagalMemperbarui = "Gagal memperbarui profil: ";

}  // namespace

Hasil<void> perbarui_profil_apotek(const db::Pool& pool, UpdateProfilRequest req, bool oleh_pemilik) {
  if ((req.status_pkp || req.ppn_default_persen) && !oleh_pemilik)
    return terlarang("Akses ditolak: hanya pemilik apotek yang berwenang mengubah status PKP dan tarif PPN");

  auto tx = pool.begin();
  if (!tx) return gagal_database("Gagal memuat profil lama: " + tx.error().message);
  auto lama = repository::ambil_profil_apotek_untuk_diubah(*tx);
  if (!lama) return gagal_database("Gagal memuat profil lama: " + lama.error().message);
  if (!*lama) return tidak_ditemukan("Data profil apotek tidak ditemukan");

  model::PembaruanProfilApotek p = gabungkan(std::move(req), **lama);
  if (auto aturan = normalkan(p)) return gagal_database(std::string(kGagalMemperbarui) + *aturan);
  if (auto r = repository::update_profil_apotek(*tx, p); !r)
    return gagal_database(std::string(kGagalMemperbarui) + r.error().message);
  if (auto r = tx->commit(); !r) return gagal_database(std::string(kGagalMemperbarui) + r.error().message);
  return {};
}

}  // namespace zenvaro::service

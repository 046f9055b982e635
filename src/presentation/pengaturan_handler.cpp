#include "presentation/pengaturan_handler.hpp"

#include <fmt/format.h>

#include "model/peran.hpp"
#include "presentation/auth_handler.hpp"
#include "service/keuangan_service.hpp"

namespace zenvaro::presentation {

namespace {

using http::Status;

constexpr std::string_view kHanyaPemilik = "Akses ditolak: hanya pemilik apotek";

nlohmann::json to_json(const repository::HakAksesRow& r) {
  return nlohmann::json{{"id_hak_akses", r.id_hak_akses},
                        {"peran", r.peran},
                        {"kode_modul", r.kode_modul},
                        {"nama_modul", r.nama_modul},
                        {"bisa_akses", static_cast<int>(r.bisa_akses)},
                        {"keterangan", r.keterangan ? nlohmann::json(*r.keterangan) : nlohmann::json()}};
}

}  // namespace

http::Response daftar_pengguna_handler(db::Pool pool, http::Headers headers) {
  auto claims = cek_sesi_login(headers);
  if (!claims) return std::move(claims.error());
  if (claims->peran != model::peran::kPemilik) return http::gagal(Status::forbidden, kHanyaPemilik);

  auto users = service::daftar_pengguna(pool);
  if (!users) return http::gagal(Status::internal_server_error, "Gagal memuat pengguna: " + users.error().message);
  nlohmann::json data = nlohmann::json::array();
  for (const auto& u : *users) data.push_back(model::to_json(u));
  return http::json(Status::ok, {{"success", true}, {"data", std::move(data)}});
}

http::Response tambah_pengguna_handler(db::Pool pool, http::Headers headers,
                                       http::Json<service::TambahPenggunaRequest> body) {
  auto claims = cek_sesi_login(headers);
  if (!claims) return std::move(claims.error());
  if (claims->peran != model::peran::kPemilik) return http::gagal(Status::forbidden, kHanyaPemilik);

  auto id = service::tambah_pengguna(pool, body.value);
  if (!id) return http::gagal(Status::bad_request, id.error());
  return http::json(Status::ok,
                    {{"success", true}, {"id_pengguna", *id}, {"pesan", "Pengguna baru berhasil ditambahkan"}});
}

http::Response ubah_kata_sandi_handler(db::Pool pool, http::Headers headers,
                                       http::Json<service::UbahKataSandiRequest> body) {
  auto claims = cek_sesi_login(headers);
  if (!claims) return std::move(claims.error());
  const bool pemilik = claims->peran == model::peran::kPemilik;
  if (!pemilik && body.value.id_pengguna != claims->sub)
    return http::gagal(Status::forbidden, "Akses ditolak: tidak dapat mengubah kata sandi pengguna lain");

  auto r = service::ubah_kata_sandi(pool, body.value, pemilik);
  if (!r) return http::gagal(Status::bad_request, r.error());
  return http::berhasil("Kata sandi berhasil diperbarui");
}

http::Response daftar_hak_akses_handler(db::Pool pool, http::Headers headers) {
  auto claims = cek_sesi_login(headers);
  if (!claims) return std::move(claims.error());
  if (auto r = cek_peran(*claims, model::peran::kPemilikApoteker)) return std::move(*r);

  auto rows = service::daftar_hak_akses(pool);
  if (!rows)
    return http::gagal(Status::internal_server_error, "Gagal memuat konfigurasi hak akses: " + rows.error().message);
  nlohmann::json data = nlohmann::json::array();
  for (const auto& row : *rows) data.push_back(to_json(row));
  return http::json(Status::ok, {{"success", true}, {"data", std::move(data)}});
}

http::Response update_hak_akses_handler(db::Pool pool, http::Headers headers,
                                        http::Json<service::UpdateHakAksesRequest> body) {
  auto claims = cek_sesi_login(headers);
  if (!claims) return std::move(claims.error());
  if (auto r = cek_peran(*claims, model::peran::kHanyaPemilik)) return std::move(*r);

  const auto& req = body.value;
  auto r = service::perbarui_hak_akses(pool, req.peran, req.kode_modul, req.bisa_akses);
  if (!r) return http::gagal(Status::bad_request, r.error());
  return http::berhasil(
      fmt::format("Hak akses modul '{}' untuk peran '{}' berhasil diperbarui", req.kode_modul, req.peran));
}

http::Response update_profil_handler(db::Pool pool, http::Headers headers, http::Json<UpdateProfilRequest> body) {
  auto claims = cek_sesi_login(headers);
  if (!claims) return std::move(claims.error());
  const bool pemilik = claims->peran == model::peran::kPemilik;
  if (!pemilik && claims->peran != model::peran::kApoteker)
    return http::gagal(Status::forbidden, "Akses ditolak: hanya pemilik atau apoteker");
  auto& req = body.value;
  if ((req.status_pkp || req.ppn_default_persen) && !pemilik)
    return http::gagal(Status::forbidden,
                       "Akses ditolak: hanya pemilik apotek yang berwenang mengubah status PKP dan tarif PPN");

  auto lama = service::muat_profil_apotek(pool);
  if (!lama) return http::gagal(Status::internal_server_error, "Gagal memuat profil lama: " + lama.error().message);
  if (!*lama) return http::gagal(Status::not_found, "Data profil apotek tidak ditemukan");
  const model::ProfilApotekRow& tersimpan = **lama;

  model::PembaruanProfilApotek p;
  p.nama_apotek = std::move(req.nama_apotek);
  p.alamat_lengkap = std::move(req.alamat_lengkap);
  p.nomor_telepon = std::move(req.nomor_telepon);
  p.nomor_sia = std::move(req.nomor_sia);
  p.nama_apoteker_pengelola = std::move(req.nama_apoteker_pengelola);
  p.nomor_sipa = std::move(req.nomor_sipa);
  p.pesan_footer_struk = std::move(req.pesan_footer_struk);
  p.ppn_default_persen =
      req.ppn_default_persen ? *req.ppn_default_persen : tersimpan.ppn_default_persen.to_double().value_or(11.0);
  p.status_pkp = req.status_pkp.value_or(tersimpan.status_pkp);
  p.metode_ppn_default = req.metode_ppn_default.value_or(tersimpan.metode_ppn_default);
  p.pembulatan_aktif = req.pembulatan_aktif.value_or(tersimpan.pembulatan_aktif != 0);
  p.kelipatan_pembulatan = req.kelipatan_pembulatan.value_or(tersimpan.kelipatan_pembulatan);
  p.metode_pembulatan = req.metode_pembulatan.value_or(tersimpan.metode_pembulatan);
  p.mode_produksi = req.mode_produksi.value_or(tersimpan.mode_produksi.value_or(0) != 0);

  auto r = service::perbarui_profil_apotek(pool, std::move(p));
  if (!r) return http::gagal(Status::internal_server_error, "Gagal memperbarui profil: " + r.error());
  return http::berhasil("Profil apotek dan pengaturan sistem berhasil diperbarui");
}

}  // namespace zenvaro::presentation

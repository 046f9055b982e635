/*
 * Serves the settings requests: each handler checks rights, calls a service and turns its result
 * into an answer. Two styles of role check meet here. Some handlers take a bare session and
 * compare the role in the body, which allows their own refusal text or a rule that depends on the
 * request, while the access-rights handlers name a role list in the session type and are refused
 * before their body runs. In both styles the role is settled before the service is called.
 */
#include "presentation/pengaturan_handler.hpp"

#include <fmt/format.h>

#include "presentation/jawaban.hpp"
#include "service/keuangan_service.hpp"
#include "service/pengguna_service.hpp"

namespace zenvaro::presentation {

namespace {

using http::Status;
namespace peran = model::peran;

// This is the refusal text, not the role list of the same name in model::peran, so the list has to
// be written with its qualifier.
constexpr std::string_view kHanyaPemilik = "Akses ditolak: hanya pemilik apotek";

}  // namespace

http::Response daftar_pengguna_handler(db::Pool pool, Sesi<> sesi) {
  if (sesi->peran != peran::kPemilik) return http::gagal(Status::forbidden, kHanyaPemilik);
  auto users = service::daftar_pengguna(pool);
  if (!users) return gagal(users.error(), {.awalan = "Gagal memuat pengguna: "});
  return berhasil_data(*users);
}

http::Response tambah_pengguna_handler(db::Pool pool, http::Json<model::TambahPenggunaRequest> body, Sesi<> sesi) {
  if (sesi->peran != peran::kPemilik) return http::gagal(Status::forbidden, kHanyaPemilik);
  auto id = service::tambah_pengguna(pool, body.value);
  if (!id) return gagal(id.error(), PetaStatus::semua(Status::bad_request));
  return http::json(Status::ok, model::PenggunaBaruResponse{*id, "Pengguna baru berhasil ditambahkan"});
}

http::Response ubah_kata_sandi_handler(db::Pool pool, http::Json<model::UbahKataSandiRequest> body, Sesi<> sesi) {
  const bool pemilik = sesi->peran == peran::kPemilik;
  // A user who is not the owner may only name their own id: with sub "U2", a body for "U2" passes
  // and one for "U3" gets 403. The owner skips the comparison.
  if (!pemilik && body.value.id_pengguna != sesi->sub)
    return http::gagal(Status::forbidden, "Akses ditolak: tidak dapat mengubah kata sandi pengguna lain");
  // The service is told whether the owner is asking, since the request alone does not show it.
  auto r = service::ubah_kata_sandi(pool, body.value, pemilik);
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request));
  return http::berhasil("Kata sandi berhasil diperbarui");
}

http::Response daftar_hak_akses_handler(db::Pool pool, Sesi<peran::kPemilikApoteker>) {
  auto rows = service::daftar_hak_akses(pool);
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal memuat konfigurasi hak akses: "});
  return berhasil_data(*rows);
}

http::Response update_hak_akses_handler(db::Pool pool, http::Json<model::UpdateHakAksesRequest> body,
                                        Sesi<peran::kHanyaPemilik>) {
  const auto& req = body.value;
  auto r = service::perbarui_hak_akses(pool, req);
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request));
  return http::berhasil(
      fmt::format("Hak akses modul '{}' untuk peran '{}' berhasil diperbarui", req.kode_modul, req.peran));
}

http::Response update_profil_handler(db::Pool pool, http::Json<model::UpdateProfilRequest> body, Sesi<> sesi) {
  const bool pemilik = sesi->peran == peran::kPemilik;
  // Both roles may save the profile, so the owner flag is kept apart and handed to the service,
  // which needs it for the fields reserved to the owner.
  if (!pemilik && sesi->peran != peran::kApoteker)
    return http::gagal(Status::forbidden, "Akses ditolak: hanya pemilik atau apoteker");
  // A failure while loading the stored row answers as a load; from the rules on, every
  // failure is a 500 of the update.
  static constexpr PetaStatus kMemuat{.awalan = "Gagal memuat profil lama: "};
  static constexpr PetaStatus kMemperbarui = PetaStatus::semua(Status::internal_server_error, "Gagal memperbarui profil: ");
  auto r = service::perbarui_profil_apotek(pool, body.value, pemilik);
  // The error carries the stage it arose in beside the error itself, and the stage picks the map:
  // Memuat takes the loading prefix, any other stage the update's 500.
  if (!r) return gagal(r.error().kesalahan, r.error().tahap == service::TahapProfil::Memuat ? kMemuat : kMemperbarui);
  return http::berhasil("Profil apotek dan pengaturan sistem berhasil diperbarui");
}

}  // namespace zenvaro::presentation

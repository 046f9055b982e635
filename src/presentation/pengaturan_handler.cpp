#include "presentation/pengaturan_handler.hpp"

#include <fmt/format.h>

#include "presentation/jawaban.hpp"

namespace zenvaro::presentation {

namespace {

using http::Status;
namespace peran = model::peran;

constexpr std::string_view kHanyaPemilik = "Akses ditolak: hanya pemilik apotek";

struct PenggunaBaruResponse {
  std::string id_pengguna;
  std::string pesan;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(PenggunaBaruResponse, id_pengguna, pesan, success)

}  // namespace

http::Response daftar_pengguna_handler(db::Pool pool, Sesi<> sesi) {
  if (sesi->peran != peran::kPemilik) return http::gagal(Status::forbidden, kHanyaPemilik);
  auto users = service::daftar_pengguna(pool);
  if (!users) return gagal(users.error(), {.awalan = "Gagal memuat pengguna: "});
  return berhasil_data(*users);
}

http::Response tambah_pengguna_handler(db::Pool pool, http::Json<service::TambahPenggunaRequest> body, Sesi<> sesi) {
  if (sesi->peran != peran::kPemilik) return http::gagal(Status::forbidden, kHanyaPemilik);
  auto id = service::tambah_pengguna(pool, body.value);
  if (!id) return gagal(id.error(), {.database = Status::bad_request});
  return http::json(Status::ok, PenggunaBaruResponse{*id, "Pengguna baru berhasil ditambahkan"});
}

http::Response ubah_kata_sandi_handler(db::Pool pool, http::Json<service::UbahKataSandiRequest> body, Sesi<> sesi) {
  const bool pemilik = sesi->peran == peran::kPemilik;
  if (!pemilik && body.value.id_pengguna != sesi->sub)
    return http::gagal(Status::forbidden, "Akses ditolak: tidak dapat mengubah kata sandi pengguna lain");
  auto r = service::ubah_kata_sandi(pool, body.value, pemilik);
  if (!r) return gagal(r.error(), {.tidak_ditemukan = Status::bad_request, .database = Status::bad_request});
  return http::berhasil("Kata sandi berhasil diperbarui");
}

http::Response daftar_hak_akses_handler(db::Pool pool, Sesi<peran::kPemilikApoteker>) {
  auto rows = service::daftar_hak_akses(pool);
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal memuat konfigurasi hak akses: "});
  return berhasil_data(*rows);
}

http::Response update_hak_akses_handler(db::Pool pool, http::Json<service::UpdateHakAksesRequest> body,
                                        Sesi<peran::kHanyaPemilik>) {
  const auto& req = body.value;
  auto r = service::perbarui_hak_akses(pool, req);
  if (!r) return gagal(r.error(), {.database = Status::bad_request});
  return http::berhasil(
      fmt::format("Hak akses modul '{}' untuk peran '{}' berhasil diperbarui", req.kode_modul, req.peran));
}

http::Response update_profil_handler(db::Pool pool, http::Json<service::UpdateProfilRequest> body, Sesi<> sesi) {
  const bool pemilik = sesi->peran == peran::kPemilik;
  if (!pemilik && sesi->peran != peran::kApoteker)
    return http::gagal(Status::forbidden, "Akses ditolak: hanya pemilik atau apoteker");
  auto r = service::perbarui_profil_apotek(pool, std::move(body.value), pemilik);
  if (!r) return gagal(r.error());
  return http::berhasil("Profil apotek dan pengaturan sistem berhasil diperbarui");
}

}  // namespace zenvaro::presentation

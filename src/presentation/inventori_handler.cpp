#include "presentation/inventori_handler.hpp"

#include <fmt/format.h>

#include "presentation/jawaban.hpp"

namespace zenvaro::presentation {

namespace {
using http::Status;
// Deactivation and reactivation answer a refused rule and a database failure with 500.
constexpr PetaStatus kPetaStatusObat{.ditolak = Status::internal_server_error};
}  // namespace

http::Response tambah_obat_handler(db::Pool pool, http::Json<service::TambahObatRequest> body,
                                   Sesi<model::peran::kPemilikApotekerGudang>) {
  auto r = service::tambah_obat(pool, body.value);
  if (!r) return gagal(r.error(), {.database = Status::bad_request});
  return http::berhasil("Master obat baru berhasil ditambahkan beserta satuan dan tingkatan harganya");
}

http::Response update_obat_handler(db::Pool pool, http::Path<std::string> id_obat,
                                   http::Json<service::UpdateObatRequest> body, Sesi<model::peran::kPemilikApoteker>) {
  auto r = service::update_obat(pool, id_obat.value, body.value);
  if (!r) return gagal(r.error(), {.database = Status::bad_request});
  return http::berhasil(fmt::format("Data master obat {} berhasil diperbarui", id_obat.value));
}

http::Response nonaktifkan_obat_handler(db::Pool pool, http::Path<std::string> id_obat,
                                        Sesi<model::peran::kPemilikApoteker>) {
  auto r = service::nonaktifkan_obat(pool, id_obat.value);
  if (!r) return gagal(r.error(), kPetaStatusObat);
  return http::berhasil(fmt::format("Master obat {} berhasil dinonaktifkan (diarsipkan)", id_obat.value));
}

http::Response aktifkan_obat_handler(db::Pool pool, http::Path<std::string> id_obat,
                                     Sesi<model::peran::kPemilikApoteker>) {
  auto r = service::aktifkan_obat(pool, id_obat.value);
  if (!r) return gagal(r.error(), kPetaStatusObat);
  return http::berhasil(fmt::format("Master obat {} berhasil diaktifkan kembali", id_obat.value));
}

}  // namespace zenvaro::presentation

#include "presentation/keuangan_handler.hpp"

#include "service/keuangan_service.hpp"

namespace zenvaro::presentation {

http::Response ambil_profil_handler(db::Pool pool) {
  auto profil = service::muat_profil_apotek(pool);
  if (!profil)
    return http::gagal(http::Status::internal_server_error, "Gagal memuat profil apotek: " + profil.error().message);
  if (!*profil) return http::gagal(http::Status::not_found, "Profil apotek belum dikonfigurasi");
  return http::json(http::Status::ok, {{"success", true}, {"data", model::to_json(**profil)}});
}

}  // namespace zenvaro::presentation

/*
 * Turns the authentication requests into service calls and their results into HTTP answers. Each
 * handler passes its input on, returns early with an error answer when the service gives no value,
 * and otherwise builds the JSON from that value. Nothing is kept between requests.
 */
#include "presentation/auth_handler.hpp"

#include <fmt/format.h>

#include "presentation/jawaban.hpp"
#include "service/auth_service.hpp"

namespace zenvaro::presentation {

namespace {

using http::Status;

// Before the text of a failure of the server itself: the look-up, or signing the token.
constexpr std::string_view kKesalahanServer = "Terjadi kesalahan server: ";
// A refused login answers 401 instead of the map's usual status for that kind.
constexpr PetaStatus kPetaLogin{.terlarang = Status::unauthorized, .awalan = kKesalahanServer};
constexpr PetaStatus kPetaLoginInternal = PetaStatus::semua(Status::internal_server_error, kKesalahanServer);

}  // namespace

http::Response login_handler(db::Pool pool, http::Peer peer, http::Json<model::LoginRequest> body) {
  auto r = service::proses_login(pool, body.value, peer.ip().value_or("127.0.0.1"));
  // An internal failure switches to the map that gives 500 for every kind; other failures keep the
  // login map.
  if (!r) return gagal(r.error(), r.error().jenis == service::JenisKesalahan::Internal ? kPetaLoginInternal : kPetaLogin);
  return http::json(Status::ok, *r);
}

http::Response verifikasi_token_handler(http::AnyJson body) {
  // Stays empty when the body is not an object, or "token" is missing or not a string. There is no
  // separate answer for such bodies: the check below decides.
  std::string token;
  if (body.value.is_object()) {
    auto it = body.value.find("token");
    if (it != body.value.end() && it->is_string()) token = it->get<std::string>();
  }
  auto claims = service::verifikasi_token(token);
  if (!claims) return http::gagal(Status::unauthorized, "Token kedaluwarsa atau tidak valid");
  return http::json(Status::ok, model::VerifikasiResponse{claims->sub, claims->nama, claims->peran});
}

http::Response otorisasi_supervisor_handler(db::Pool pool, http::Json<model::SupervisorAuthorizeRequest> body) {
  auto r = service::verifikasi_supervisor(pool, body.value);
  if (!r) return gagal(r.error(), {.terlarang = Status::unauthorized, .awalan = "Gagal memverifikasi supervisor: "});
  return http::json(Status::ok,
                    model::SupervisorResponse{{r->id_pengguna, r->nama_lengkap, r->peran},
                                              fmt::format("Otorisasi disetujui oleh {} ({})", r->nama_lengkap, r->peran)});
}

}  // namespace zenvaro::presentation

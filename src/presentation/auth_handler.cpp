#include "presentation/auth_handler.hpp"

#include "presentation/jawaban.hpp"

namespace zenvaro::presentation {

namespace {

using http::Status;

struct VerifikasiResponse {
  std::string id_pengguna;
  std::string nama;
  std::string peran;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(VerifikasiResponse, id_pengguna, nama, peran, success)

}  // namespace

http::Response login_handler(db::Pool pool, http::Peer peer, http::Json<service::LoginRequest> body) {
  auto r = service::proses_login(pool, body.value, peer.ip().value_or("127.0.0.1"));
  if (!r) return gagal(r.error(), {.terlarang = Status::unauthorized, .awalan = "Terjadi kesalahan server: "});
  return http::json(Status::ok, *r);
}

http::Response verifikasi_token_handler(http::AnyJson body) {
  std::string token;
  if (body.value.is_object()) {
    auto it = body.value.find("token");
    if (it != body.value.end() && it->is_string()) token = it->get<std::string>();
  }
  auto claims = service::verifikasi_token(token);
  if (!claims) return http::gagal(Status::unauthorized, "Token kedaluwarsa atau tidak valid");
  return http::json(Status::ok, VerifikasiResponse{claims->sub, claims->nama, claims->peran});
}

http::Response otorisasi_supervisor_handler(db::Pool pool, http::Json<service::SupervisorAuthorizeRequest> body) {
  auto r = service::verifikasi_supervisor(pool, body.value);
  if (!r) return gagal(r.error(), {.terlarang = Status::unauthorized, .awalan = "Gagal memverifikasi supervisor: "});
  return http::json(Status::ok, *r);
}

}  // namespace zenvaro::presentation

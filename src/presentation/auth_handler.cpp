#include "presentation/auth_handler.hpp"

#include <fmt/format.h>

#include <boost/beast/http/field.hpp>

#include "util/text.hpp"

namespace zenvaro::presentation {

namespace {

using http::Status;

// Visible ASCII and horizontal tab only.
bool nilai_header_layak(std::string_view v) {
  for (unsigned char c : v)
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return false;
  return true;
}

constexpr std::string_view kBearer = "Bearer ";

}  // namespace

std::expected<model::Claims, http::Response> cek_sesi_login(const http::Headers& headers) {
  const auto& fields = *headers;
  const auto it = fields.find(http::bhttp::field::authorization);
  if (it == fields.end()) return std::unexpected(http::gagal(Status::unauthorized, kSesiTidakAda));
  std::string_view value = it->value();
  if (value.empty() || !nilai_header_layak(value) || value == kBearer)
    return std::unexpected(http::gagal(Status::unauthorized, kSesiTidakAda));
  if (value.starts_with(kBearer)) value.remove_prefix(kBearer.size());
  auto claims = service::verifikasi_token(value);
  if (!claims) return std::unexpected(http::gagal(Status::unauthorized, kSesiTidakSah));
  return std::move(*claims);
}

std::optional<http::Response> cek_peran(const model::Claims& claims, std::span<const std::string_view> roles) {
  for (std::string_view r : roles)
    if (claims.peran == r) return std::nullopt;
  return http::gagal(
      Status::forbidden,
      fmt::format("Akses ditolak: Peran '{}' tidak memiliki izin untuk modul ini demi keamanan apotek.", claims.peran));
}

http::Response login_handler(db::Pool pool, http::Peer peer, http::Json<service::LoginRequest> body) {
  const auto& req = body.value;
  if (text::is_blank(req.username) || text::is_blank(req.password))
    return http::gagal(Status::bad_request, "Nama pengguna dan kata sandi tidak boleh kosong");
  const std::string alamat_ip = peer.ip().value_or("127.0.0.1");

  auto hasil = service::proses_login(pool, req, alamat_ip);
  if (!hasil) return http::gagal(Status::internal_server_error, "Terjadi kesalahan server: " + hasil.error());
  if (!hasil->success) return http::gagal(Status::unauthorized, hasil->pesan);
  return http::json(Status::ok, {{"success", true},
                                 {"token", *hasil->token},
                                 {"pengguna", model::to_json(*hasil->pengguna)},
                                 {"pesan", hasil->pesan}});
}

http::Response verifikasi_token_handler(http::AnyJson body) {
  std::string token;
  if (body.value.is_object()) {
    auto it = body.value.find("token");
    if (it != body.value.end() && it->is_string()) token = it->get<std::string>();
  }
  auto claims = service::verifikasi_token(token);
  if (!claims) return http::gagal(Status::unauthorized, "Token kedaluwarsa atau tidak valid");
  return http::json(
      Status::ok, {{"success", true}, {"id_pengguna", claims->sub}, {"nama", claims->nama}, {"peran", claims->peran}});
}

http::Response otorisasi_supervisor_handler(db::Pool pool, http::Json<service::SupervisorAuthorizeRequest> body) {
  const auto& req = body.value;
  if (text::is_blank(req.username) || text::is_blank(req.password))
    return http::gagal(Status::bad_request, "Nama pengguna dan kata sandi supervisor tidak boleh kosong");

  auto hasil = service::verifikasi_supervisor(pool, req);
  if (!hasil)
    return http::gagal(Status::internal_server_error, "Gagal memverifikasi supervisor: " + hasil.error().message);
  if (!*hasil) return http::gagal(Status::unauthorized, "Kredensial supervisor salah atau bukan pemilik/apoteker");
  const auto& s = **hasil;
  return http::json(Status::ok,
                    {{"success", true},
                     {"pesan", fmt::format("Otorisasi disetujui oleh {} ({})", s.nama_lengkap, s.peran)},
                     {"data", {{"id_pengguna", s.id_pengguna}, {"nama_lengkap", s.nama_lengkap}, {"peran", s.peran}}}});
}

}  // namespace zenvaro::presentation

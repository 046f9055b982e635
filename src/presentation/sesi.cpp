/*
 * Implements the two checks behind the session parameter: first the Authorization header is turned
 * into verified claims, then the role in those claims is compared with the allowed ones. Each
 * refusal is a finished answer that the extractor passes back, so the handler never runs.
 */
#include "presentation/sesi.hpp"

#include <fmt/format.h>

#include <boost/beast/http/field.hpp>

#include "service/auth_service.hpp"

namespace zenvaro::presentation {

namespace {

using http::Status;

// Visible ASCII and horizontal tab only.
bool nilai_header_layak(std::string_view v) {
  // An empty value passes this loop, so the caller tests for it separately.
  for (unsigned char c : v)
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return false;
  return true;
}

constexpr std::string_view kBearer = "Bearer ";

}  // namespace

std::expected<model::Claims, http::Response> cek_sesi_login(const http::bhttp::fields& fields) {
  const auto it = fields.find(http::bhttp::field::authorization);
  if (it == fields.end()) return std::unexpected(http::gagal(Status::unauthorized, kSesiTidakAda));
  std::string_view value = it->value();
  // A header without a usable token gets the same text as a missing header, so the verifier sees
  // only non-empty values.
  if (value.empty() || !nilai_header_layak(value) || value == kBearer)
    return std::unexpected(http::gagal(Status::unauthorized, kSesiTidakAda));
  // The prefix is optional and case-sensitive: "Bearer abc" and "abc" both verify "abc", while
  // "bearer abc" is verified whole.
  if (value.starts_with(kBearer)) value.remove_prefix(kBearer.size());
  auto claims = service::verifikasi_token(value);
  if (!claims) return std::unexpected(http::gagal(Status::unauthorized, kSesiTidakSah));
  return std::move(*claims);
}

// An empty list would refuse everyone, which is why the extractor skips this call when no roles
// are named.
std::optional<http::Response> cek_peran(const model::Claims& claims, std::span<const std::string_view> roles) {
  for (std::string_view r : roles)
    if (claims.peran == r) return std::nullopt;
  return http::gagal(
      Status::forbidden,
      fmt::format("Akses ditolak: Peran '{}' tidak memiliki izin untuk modul ini demi keamanan apotek.", claims.peran));
}

}  // namespace zenvaro::presentation

// The session guard and the role gate, as a handler parameter:
//
//   http::Response h(db::Pool pool, http::Json<Req> body, Sesi<model::peran::kPemilikApoteker> sesi);
//
// `Sesi<>` is the guard alone. It runs after every other extractor, so a refused path,
// query or body is answered before the token is looked at.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "http/extract.hpp"
#include "model/claims.hpp"
#include "model/peran.hpp"

namespace zenvaro::presentation {

inline constexpr std::string_view kSesiTidakAda = "Sesi login tidak ditemukan. Silakan login terlebih dahulu.";
inline constexpr std::string_view kSesiTidakSah = "Sesi login telah kedaluwarsa atau tidak sah.";

// The claims of the request's token, or the 401 answer to return unchanged.
std::expected<model::Claims, http::Response> cek_sesi_login(const http::bhttp::fields& headers);

// Nothing when the role is one of `roles` (exact bytes), else the 403 answer.
std::optional<http::Response> cek_peran(const model::Claims& claims, std::span<const std::string_view> roles);

template <const auto& Peran = model::peran::kSemua>
struct Sesi {
  model::Claims claims;
  const model::Claims* operator->() const { return &claims; }
};

}  // namespace zenvaro::presentation

namespace zenvaro::http {

template <const auto& Peran>
struct Extractor<presentation::Sesi<Peran>> {
  static constexpr BodyKind body = BodyKind::None;
  static constexpr bool last = true;
  static std::expected<presentation::Sesi<Peran>, Response> extract(RequestContext& c) {
    auto claims = presentation::cek_sesi_login(*c.headers);
    if (!claims) return std::unexpected(std::move(claims.error()));
    if constexpr (Peran.size() > 0)
      if (auto refusal = presentation::cek_peran(*claims, Peran)) return std::unexpected(std::move(*refusal));
    return presentation::Sesi<Peran>{std::move(*claims)};
  }
};

}  // namespace zenvaro::http

// Answers of handlers: a service failure mapped to its status, and the data envelope.
//
//   if (!r) return gagal(r.error(), {.awalan = "Gagal memuat pengguna: "});    // a read: database 500
//   if (!r) return gagal(r.error(), {.database = Status::bad_request});         // a write: database 400
//   if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request, "Gagal memproses retur: "));
//   return berhasil_data(*rows);                                                // {"data": ..., "success": true}
#pragma once

#include <string>
#include <string_view>

#include "json/writer.hpp"
#include "http/response.hpp"
#include "service/hasil.hpp"

namespace zenvaro::presentation {

struct PetaStatus {
  http::Status ditolak = http::Status::bad_request;
  http::Status tidak_ditemukan = http::Status::not_found;
  http::Status terlarang = http::Status::forbidden;
  http::Status database = http::Status::internal_server_error;
  http::Status internal = http::Status::internal_server_error;
  std::string_view awalan = "";        // before a database failure's text
  std::string_view awalan_semua = "";  // before every failure's text

  // Every failure of the route answers `status` behind `awalan_semua`.
  static constexpr PetaStatus semua(http::Status status, std::string_view awalan_semua = "") {
    return {.ditolak = status, .tidak_ditemukan = status, .terlarang = status, .database = status,
            .internal = status, .awalan = "", .awalan_semua = awalan_semua};
  }
};

inline http::Response gagal(const service::Kesalahan& e, const PetaStatus& peta = {}) {
  using J = service::JenisKesalahan;
  http::Status status = peta.ditolak;
  std::string pesan(peta.awalan_semua);
  switch (e.jenis) {
    case J::Ditolak: break;
    case J::TidakDitemukan: status = peta.tidak_ditemukan; break;
    case J::Terlarang: status = peta.terlarang; break;
    case J::Database:
      status = peta.database;
      pesan += peta.awalan;
      break;
    case J::Internal: status = peta.internal; break;
  }
  pesan += e.pesan;
  return http::gagal(status, pesan);
}

template <class T>
http::Response berhasil_data(const T& data) {
  // Written straight to text, without a tree: the same bytes as http::json of the envelope.
  std::string body = "{\"data\":";
  json_out::tulis(body, data);
  body += ",\"success\":true}";
  return http::json_teks(http::Status::ok, std::move(body));
}

}  // namespace zenvaro::presentation

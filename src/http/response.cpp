/*
 * Builds string-body answers as HTTP/1.1 messages; the JSON envelopes go through json() and end in
 * json_teks, which sets the content type.
 */
#include "http/response.hpp"

#include <boost/beast/http/field.hpp>

namespace zenvaro::http {

Response json_teks(Status status, std::string body) {
  Response res{status, 11};
  res.set(bhttp::field::content_type, "application/json");
  res.body() = std::move(body);
  // Must follow the body assignment, because Content-Length is computed from the body as it stands
  // now.
  res.prepare_payload();
  return res;
}

Response text(Status status, std::string body) {
  Response res{status, 11};
  res.set(bhttp::field::content_type, kTextPlain);
  res.body() = std::move(body);
  res.prepare_payload();
  return res;
}

Response empty(Status status) {
  Response res{status, 11};
  res.prepare_payload();
  return res;
}

Response gagal(Status status, std::string_view pesan) {
  return json(status, Pesan{pesan, false});
}

Response berhasil(std::string_view pesan) { return json(Status::ok, Pesan{pesan, true}); }

}  // namespace zenvaro::http

// Answers: JSON envelopes and plain-text refusals.
#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>

#include <string>
#include <string_view>

#include "json/writer.hpp"
#include "util/describe.hpp"

namespace zenvaro::http {

namespace bhttp = boost::beast::http;
using Response = bhttp::response<bhttp::string_body>;
using Status = bhttp::status;

inline constexpr std::string_view kTextPlain = "text/plain; charset=utf-8";

// JSON answer whose text is already written (json_out::tulis).
Response json_teks(Status status, std::string body);
// A described record as a JSON answer: keys in byte order, whole doubles with ".0".
template <class T>
Response json(Status status, const T& body) {
  std::string text;
  json_out::tulis(text, body);
  return json_teks(status, std::move(text));
}

// The body of the plain answers: {"pesan": ..., "success": ...}.
struct Pesan {
  std::string_view pesan;
  bool success = false;
};
ZV_DESCRIBE_STRUCT(Pesan, pesan, success)
// Plain-text answer without a trailing line break.
Response text(Status status, std::string body);
Response empty(Status status);

// {"pesan": ..., "success": false}
Response gagal(Status status, std::string_view pesan);
// {"pesan": ..., "success": true}
Response berhasil(std::string_view pesan);

}  // namespace zenvaro::http

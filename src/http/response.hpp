// Answers: JSON envelopes and plain-text refusals.
#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace zenvaro::http {

namespace bhttp = boost::beast::http;
using Response = bhttp::response<bhttp::string_body>;
using Status = bhttp::status;

inline constexpr std::string_view kTextPlain = "text/plain; charset=utf-8";

// JSON object answer; keys come out in byte order, whole doubles with ".0".
Response json(Status status, const nlohmann::json& body);
// JSON answer whose text is already written (json_out::tulis).
Response json_teks(Status status, std::string body);
// Plain-text answer without a trailing line break.
Response text(Status status, std::string body);
Response empty(Status status);

// {"pesan": ..., "success": false}
Response gagal(Status status, std::string_view pesan);
// {"pesan": ..., "success": true}
Response berhasil(std::string_view pesan);

}  // namespace zenvaro::http

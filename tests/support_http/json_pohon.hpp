// Answers of the test handlers, written from a JSON tree.
#pragma once

#include <nlohmann/json.hpp>

#include "http/response.hpp"

namespace zenvaro::testing {

inline http::Response json_pohon(http::Status status, const nlohmann::json& body) {
  return http::json_teks(status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace zenvaro::testing

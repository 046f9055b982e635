// The prescription image upload: its request and its answer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "util/describe.hpp"

namespace zenvaro::model {

inline constexpr std::size_t kBatasFotoResep = 10'485'760;  // decoded bytes

// Body of POST /api/pos/upload-resep.
struct UploadResepRequest {
  std::string image_base64;
  std::optional<std::string> format;
};
ZV_DESCRIBE_STRUCT(UploadResepRequest, image_base64, format)

struct UploadResepResponse {
  std::string pesan;
  bool success = true;
  std::string url;
};
ZV_DESCRIBE_STRUCT(UploadResepResponse, pesan, success, url)

}  // namespace zenvaro::model

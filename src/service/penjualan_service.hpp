// Rules of the counter sale: the prescription image.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "service/hasil.hpp"
#include "util/describe.hpp"

namespace zenvaro::service {

struct UploadResepRequest {
  std::string image_base64;
  std::optional<std::string> format;
};
ZV_DESCRIBE_STRUCT(UploadResepRequest, image_base64, format)

inline constexpr std::size_t kBatasFotoResep = 10'485'760;  // decoded bytes

// Decodes the image (Base64, optionally behind a data-URL head) and stores it under
// `folder` with a new name that no other file has; the name.
Hasil<std::string> simpan_foto_resep(std::string_view image_base64, const std::optional<std::string>& format,
                                     const std::filesystem::path& folder = "uploads/resep");

}  // namespace zenvaro::service

// Prescription images: stored as files under uploads/resep, outside the database.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "service/hasil.hpp"

namespace zenvaro::service {

// Decodes the image (Base64, optionally behind a data-URL head) and stores it under
// `folder` with a new name that no other file has; the name. The request's faults are
// refusals; a folder, file or random-source failure is internal.
Hasil<std::string> simpan_foto_resep(std::string_view image_base64, const std::optional<std::string>& format,
                                     const std::filesystem::path& folder = "uploads/resep");

}  // namespace zenvaro::service

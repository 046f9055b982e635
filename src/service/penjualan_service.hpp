// Rules of the counter sale: the receipt and the prescription image.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "repository/penjualan_repository.hpp"
#include "service/hasil.hpp"
#include "util/describe.hpp"

namespace zenvaro::service {

struct UploadResepRequest {
  std::string image_base64;
  std::optional<std::string> format;
};
ZV_DESCRIBE_STRUCT(UploadResepRequest, image_base64, format)

// The stored sale with its lines and returns; not found when no sale has the number.
Hasil<repository::NotaPenjualanResponse> ambil_nota_penjualan(const db::Pool& pool, std::string_view nomor_nota);

inline constexpr std::size_t kBatasFotoResep = 10'485'760;  // decoded bytes

// Decodes the image (Base64, optionally behind a data-URL head) and stores it under
// `folder` with a new name that no other file has; the name.
Hasil<std::string> simpan_foto_resep(std::string_view image_base64, const std::optional<std::string>& format,
                                     const std::filesystem::path& folder = "uploads/resep");

}  // namespace zenvaro::service

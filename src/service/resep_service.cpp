/*
 * Turns a Base64 prescription image into a new file and answers the file's name without its
 * folder. simpan_foto_resep picks the extension, decodes, checks the size and creates the folder
 * before it tries names, so a refused request touches no disk. tulis_baru either leaves a complete
 * file or tries to remove what it began, and its error code tells the caller whether another name
 * is worth trying.
 */
#include "service/resep_service.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include "model/resep.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

namespace zenvaro::service {

namespace {

// Looks for the type anywhere in the head, so "data:image/png;base64" gives png. An unknown type
// falls to jpg, as image/jpeg does.
std::string ekstensi_dari_kepala(std::string_view kepala) {
  if (kepala.find("image/png") != std::string_view::npos) return "png";
  if (kepala.find("image/webp") != std::string_view::npos) return "webp";
  if (kepala.find("application/pdf") != std::string_view::npos) return "pdf";
  return "jpg";
}

// The match is exact: "PNG" or "jpeg" also ends as jpg, so the request's text never reaches the
// file name unchecked.
std::string ekstensi_dari_format(const std::optional<std::string>& format) {
  if (format && (*format == "png" || *format == "webp" || *format == "pdf" || *format == "jpg")) return *format;
  return "jpg";
}

// Writes all of `data` to a file that did not exist; EEXIST when the name is taken.
std::error_code tulis_baru(const std::filesystem::path& path, std::string_view data) {
  // O_EXCL makes the existence test and the creation one step, so two writers cannot both get the
  // same name.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return {errno, std::generic_category()};
  std::size_t done = 0;
  // A write may take fewer bytes than asked, so the loop goes on from `done`; one interrupted by a
  // signal is simply repeated.
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kept before close and unlink, which may overwrite errno.
      const std::error_code ec(errno, std::generic_category());
      ::close(fd);
      ::unlink(path.c_str());
      return ec;
    }
    done += static_cast<std::size_t>(n);
  }
  // Some write errors surface only at close, so a failure here also discards the file.
  if (::close(fd) != 0) {
    const std::error_code ec(errno, std::generic_category());
    ::unlink(path.c_str());
    return ec;
  }
  return {};
}

}  // namespace

Hasil<std::string> simpan_foto_resep(std::string_view image_base64, const std::optional<std::string>& format,
                                     const std::filesystem::path& folder) {
  if (text::trim(image_base64).empty()) return ditolak("Data gambar resep kosong");

  std::string ext;
  std::string_view data = image_base64;
  // A head before the first comma decides the extension and `format` is then ignored; without a
  // comma `format` decides.
  if (const auto comma = image_base64.find(','); comma != std::string_view::npos) {
    ext = ekstensi_dari_kepala(image_base64.substr(0, comma));
    data = image_base64.substr(comma + 1);
  } else {
    ext = ekstensi_dari_format(format);
  }

  auto bytes = crypto::base64_decode(text::trim(data));
  if (!bytes) return ditolak("Format Base64 gambar tidak valid: " + bytes.error());
  // The limit applies to the decoded bytes, not to the Base64 text, which is about a third longer.
  if (bytes->size() > model::kBatasFotoResep) return ditolak("Ukuran file resep melebihi batas maksimal 10MB");

  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return gagal_internal("Gagal membuat direktori penyimpanan resep: " + ec.message());

  // A new random name per attempt; an existing file is never replaced.
  for (int attempt = 0; attempt < 8; ++attempt) {
    auto uuid = crypto::uuid_v4();
    if (!uuid) return gagal_internal("Gagal menulis file resep ke disk: " + uuid.error());
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string nama = fmt::format("RSP_{:%Y%m%d_%H%M%S}_{}.{}", local, *uuid, ext);
    ec = tulis_baru(folder / nama, *bytes);
    if (!ec) return nama;
    // Only a taken name is worth another attempt. Any other error ends the loop, and `ec` still
    // holds the last error for the message below.
    if (ec != std::errc::file_exists) break;
  }
  return gagal_internal("Gagal menulis file resep ke disk: " + ec.message());
}

}  // namespace zenvaro::service

// Files of the front-end folder and of the stored uploads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zenvaro::http {

// An opened file ready to be streamed.
struct StaticFile {
  enum class Kind { Found, NotFound, Failed } kind = Kind::NotFound;
  int fd = -1;
  std::uint64_t size = 0;
  std::string content_type;
  std::string error;  // for Failed
};

// Looks `path` up below `root`: a file gives itself, a folder its index.html. Paths
// that try to leave the folder (a ".." segment, an encoded separator, a backslash,
// an empty segment, a NUL) are not found. `path` is the raw URL path below the folder.
// With `fallback_index`, whatever names no file gives root/index.html as text/html.
StaticFile open_static(const std::filesystem::path& root, std::string_view path, bool fallback_index);

// Reads up to `n` bytes at `offset`; -1 on error.
long read_static(int fd, char* buf, std::size_t n, std::uint64_t offset);
void close_static(int fd);

std::string_view content_type_for(std::string_view file_name);

// "public" in the working directory if it exists, else "public" beside the executable.
std::optional<std::filesystem::path> discover_frontend();

}  // namespace zenvaro::http

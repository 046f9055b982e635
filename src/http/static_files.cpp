/*
 * Turns a request path into an open file below a root folder, with its size and content type. The
 * path is first reduced to plain relative segments by text checks alone, then looked up on disk,
 * where a folder stands for its index.html. The result carries a descriptor that the caller reads
 * by offset and must close. Missing files and real I/O failures are kept apart, because only the
 * former may fall back to the root's index.html.
 */
#include "http/static_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "http/url.hpp"

namespace zenvaro::http {
namespace {

// Must see the raw path: once decoded, "a%2Fb" looks just like the two segments "a/b". OR-ing 0x20
// folds the hex letter to lower case, so %2F and %2f both match.
bool has_encoded_separator(std::string_view raw) {
  for (std::size_t i = 0; i + 2 < raw.size(); ++i) {
    if (raw[i] != '%') continue;
    char a = raw[i + 1], b = static_cast<char>(raw[i + 2] | 0x20);
    if ((a == '2' && b == 'f') || (a == '5' && b == 'c')) return true;
  }
  return false;
}

// Relative path below the root, or nullopt for a path that tries to leave it.
std::optional<std::filesystem::path> safe_relative(std::string_view raw) {
  if (has_encoded_separator(raw)) return std::nullopt;
  std::string decoded = url::percent_decode(raw);
  std::filesystem::path rel;
  std::string_view rest = decoded;
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  while (!rest.empty()) {
    auto slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    bool last = slash == std::string_view::npos;
    rest = last ? std::string_view{} : rest.substr(slash + 1);
    // "a//b" is refused, while "a//" reaches the break and names a. For "a/" the loop has already
    // ended, as nothing is left after the slash.
    if (seg.empty()) {
      if (rest.empty()) break;  // a trailing slash names the folder
      return std::nullopt;
    }
    // Tested after decoding, so "%2e%2e" is caught as "..". A NUL would cut the name short at
    // c_str().
    if (seg == "." || seg == ".." || seg.find('\\') != std::string_view::npos ||
        seg.find('\0') != std::string_view::npos)
      return std::nullopt;
    rel /= std::string(seg);
  }
  return rel;
}

// An unreadable file counts as missing; other errors, such as running out of descriptors, become
// Failed with their text.
bool absent(int err) { return err == ENOENT || err == ENOTDIR || err == EACCES || err == EPERM || err == ELOOP || err == ENAMETOOLONG; }

StaticFile open_file(const std::filesystem::path& p) {
  StaticFile f;
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (absent(errno)) return f;
    f.kind = StaticFile::Kind::Failed;
    f.error = std::strerror(errno);
    return f;
  }
  // Checks the opened descriptor, so type and size belong to the very file that will be read, even
  // if the path was replaced meanwhile. Opening a folder read-only succeeds, so it is turned away
  // here.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return f;
  }
  f.kind = StaticFile::Kind::Found;
  f.fd = fd;
  f.size = static_cast<std::uint64_t>(st.st_size);
  f.content_type = std::string(content_type_for(p.filename().string()));
  return f;
}

StaticFile lookup(const std::filesystem::path& root, const std::filesystem::path& rel) {
  std::filesystem::path p = rel.empty() ? root : root / rel;
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) {
    if (absent(errno)) return {};
    StaticFile f;
    f.kind = StaticFile::Kind::Failed;
    f.error = std::strerror(errno);
    return f;
  }
  if (S_ISDIR(st.st_mode)) return open_file(p / "index.html");
  if (!S_ISREG(st.st_mode)) return {};
  return open_file(p);
}

}  // namespace

// A refused path skips the lookup and still gets the fallback page if that is on. A Failed result
// is returned as it is.
StaticFile open_static(const std::filesystem::path& root, std::string_view path, bool fallback_index) {
  auto rel = safe_relative(path);
  StaticFile f;
  if (rel) f = lookup(root, *rel);
  if (f.kind == StaticFile::Kind::NotFound && fallback_index) {
    f = open_file(root / "index.html");
    if (f.kind == StaticFile::Kind::Found) f.content_type = "text/html";
  }
  return f;
}

// Returns 0 at the end of the file and -1 on error, and may return fewer bytes than asked. The
// descriptor's own position is neither used nor moved.
long read_static(int fd, char* buf, std::size_t n, std::uint64_t offset) {
  for (;;) {
    auto r = ::pread(fd, buf, n, static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    return static_cast<long>(r);
  }
}

void close_static(int fd) {
  if (fd >= 0) ::close(fd);
}

std::string_view content_type_for(std::string_view name) {
  // Keep the size equal to the number of rows: a spare row would be an empty pair, matching a name
  // that ends in a dot.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 30> kTypes{{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"css", "text/css"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"txt", "text/plain"},
      {"csv", "text/csv"},
      {"xml", "text/xml"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"avif", "image/avif"},
      {"ico", "image/x-icon"},
      {"bmp", "image/bmp"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"wasm", "application/wasm"},
      {"pdf", "application/pdf"},
      {"webmanifest", "application/manifest+json"},
      {"mp3", "audio/mpeg"},
      {"mp4", "video/mp4"},
      {"webm", "video/webm"},
      {"zip", "application/zip"},
  }};
  // Only the last suffix counts: "app.min.JS" gives "js" and so text/javascript.
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (const auto& [e, t] : kTypes)
    if (e == ext) return t;
  return "application/octet-stream";
}

// The working directory wins over the folder beside the executable.
std::optional<std::filesystem::path> discover_frontend() {
  std::error_code ec;
  if (std::filesystem::exists("public", ec)) return std::filesystem::path("public");
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  auto beside = exe.parent_path() / "public";
  if (std::filesystem::exists(beside, ec)) return beside;
  return std::nullopt;
}

}  // namespace zenvaro::http

// fuzz-sources: src/http/static_files.cpp src/http/url.cpp
// fuzz-link: -lutf8proc
// fuzz-options: -max_len=1024
// The path of a static file or a stored upload, as the client sent it. Whatever the
// path, a file found is one of the files below the folder (never the secret beside it);
// a path that breaks a rule (an encoded '/' or '\', a "." or ".." segment, a backslash
// or a NUL once decoded) opens nothing but the fallback index; and a path within the
// rules opens the file a plain lookup finds there (a folder its index.html). No file
// descriptor is left open. The first byte of the input chooses the fallback.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.hpp"
#include "http/static_files.hpp"

namespace {

namespace fs = std::filesystem;
namespace http = zenvaro::http;
using fuzz::shown;

using FileId = std::pair<dev_t, ino_t>;

struct Tree {
  fs::path base;  // holds root/ and the files that must stay out of reach
  fs::path root;
  std::set<FileId> inside;
  FileId index{};
};

std::optional<FileId> id_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

const Tree& tree() {
  static const Tree* t = [] {
    auto* t = new Tree;
    t->base = fuzz::scratch_folder("static_path_fuzz");
    t->root = t->base / "root";
    auto put = [](const fs::path& p) {
      fs::create_directories(p.parent_path());
      std::ofstream(p) << p.filename().string();
    };
    for (const char* f : {"index.html", "a.txt", "A.TXT", "sub/b.txt", "sub/index.html", "sub/deeper/c.js",
                          "with space.txt", "%41.txt", "%2e%2e", "back\\slash.txt", "\xC3\xA9.txt", ".hidden",
                          "..a", "a..", "uploads/resep/2024/r.jpg"})
      put(t->root / f);
    fs::create_directories(t->root / "empty_dir");
    put(t->base / "secret.txt");
    put(t->base / "rootx/secret2.txt");
    put(t->base / "index.html");
    for (const auto& e : fs::recursive_directory_iterator(t->root))
      if (auto id = id_of(e.path())) t->inside.insert(*id);
    t->index = *id_of(t->root / "index.html");
    return t;
  }();
  return *t;
}

bool encoded_separator(std::string_view raw) {
  for (std::size_t i = 0; i + 2 < raw.size(); ++i) {
    if (raw[i] != '%') continue;
    const char a = raw[i + 1], b = raw[i + 2];
    if ((a == '2' && (b == 'f' || b == 'F')) || (a == '5' && (b == 'c' || b == 'C'))) return true;
  }
  return false;
}

enum class Verdict { Refused, Within, Unsure };

// The relative path by the rules, or a refusal. An empty segment in the middle is a
// refusal too, but the reader lets "a//" stand for "a/", so paths with empty segments
// are only held to the safety rules.
Verdict judged(std::string_view raw, fs::path& rel) {
  if (encoded_separator(raw)) return Verdict::Refused;
  std::string d = fuzz::percent_decoded(raw, false);
  std::string_view rest = d;
  if (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
  std::vector<std::string_view> segs;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t slash = rest.find('/', start);
    if (slash == std::string_view::npos) slash = rest.size();
    segs.push_back(rest.substr(start, slash - start));
    start = slash + 1;
  }
  bool empty_inside = false;
  for (std::size_t k = 0; k < segs.size(); ++k) {
    std::string_view s = segs[k];
    if (s == "." || s == ".." || s.find('\\') != std::string_view::npos || s.find('\0') != std::string_view::npos)
      return Verdict::Refused;
    if (s.empty() && k + 1 != segs.size()) empty_inside = true;
  }
  if (empty_inside) return Verdict::Unsure;
  for (auto s : segs)
    if (!s.empty()) rel /= std::string(s);
  return Verdict::Within;
}

// What a plain lookup finds: the file, or a folder's index.html.
std::optional<FileId> looked_up(const fs::path& rel) {
  const fs::path p = rel.empty() ? tree().root : tree().root / rel;
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return id_of(p / "index.html");
  return id_of(p);
}

int next_fd() {
  const int fd = ::dup(0);
  if (fd >= 0) ::close(fd);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Tree& t = tree();
  const bool fallback = data[0] & 1;
  const std::string_view raw(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int fd_before = next_fd();

  http::StaticFile f = http::open_static(t.root, raw, fallback);
  std::optional<FileId> opened;
  if (f.kind == http::StaticFile::Kind::Found) {
    struct stat st {};
    FUZZ_REQUIRE(f.fd >= 0 && ::fstat(f.fd, &st) == 0, "a file found comes with an open descriptor", shown(raw));
    opened = FileId{st.st_dev, st.st_ino};
    http::close_static(f.fd);
  }
  FUZZ_REQUIRE(next_fd() == fd_before, "no descriptor is left open", shown(raw));
  FUZZ_REQUIRE(f.kind != http::StaticFile::Kind::Failed, "the tree is readable", shown(raw) + ": " + f.error);
  if (opened) FUZZ_REQUIRE(t.inside.contains(*opened), "a file found lies below the folder", shown(raw));

  fs::path rel;
  const Verdict v = judged(raw, rel);
  const std::optional<FileId> fallen = fallback ? std::optional<FileId>(t.index) : std::nullopt;
  if (v == Verdict::Refused) {
    FUZZ_REQUIRE(opened == fallen, "a path that breaks a rule opens nothing but the fallback", shown(raw));
  } else if (v == Verdict::Within) {
    std::optional<FileId> want = looked_up(rel);
    if (!want) want = fallen;
    FUZZ_REQUIRE(opened == want, "a path within the rules opens what a plain lookup finds",
                 shown(raw) + " -> " + rel.string());
  }
  return 0;
}

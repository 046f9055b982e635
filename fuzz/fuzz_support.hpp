// Helpers shared by the fuzz targets: a failed property aborts (libFuzzer saves the
// input), and plain reference decoders that do not share code with the parsers under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>
#include <string_view>

namespace fuzz {

// Printable form of bytes for failure messages.
inline std::string shown(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out + "\"";
}

[[noreturn]] inline void fail(const char* property, const std::string& detail) {
  std::fprintf(stderr, "\n*** property broken: %s\n    %s\n", property, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz

// Checks a property; the detail (any expression giving a std::string) is only built
// when the property is broken.
#define FUZZ_REQUIRE(ok, property, detail)       \
  do {                                           \
    if (!(ok)) ::fuzz::fail((property), (detail)); \
  } while (0)

namespace fuzz {

// Length of the well-formed UTF-8 sequence at s[i] (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0. `cp` receives the code point.
inline std::size_t utf8_at(std::string_view s, std::size_t i, char32_t* cp = nullptr) {
  auto byte = [&](std::size_t k) -> unsigned { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0x100; };
  auto cont = [](unsigned b, unsigned lo = 0x80, unsigned hi = 0xBF) { return b >= lo && b <= hi; };
  const unsigned b0 = byte(i);
  std::size_t n = 0;
  unsigned lo = 0x80, hi = 0xBF;
  if (b0 < 0x80) n = 1;
  else if (b0 >= 0xC2 && b0 <= 0xDF) n = 2;
  else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (n > 1 && !cont(byte(i + 1), lo, hi)) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (!cont(byte(i + k))) return 0;
  if (cp) {
    char32_t c = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (byte(i + k) & 0x3F);
    *cp = c;
  }
  return n;
}

inline bool utf8_valid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = utf8_at(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Each byte that starts no well-formed sequence becomes U+FFFD.
inline std::string utf8_lossy(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = utf8_at(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX to a byte; a '%' without two hex digits after it stays as it is.
inline std::string percent_decoded(std::string_view s, bool plus_is_space) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '%' && s.size() - i >= 3 && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 3;
    } else {
      out += plus_is_space && s[i] == '+' ? ' ' : s[i];
      ++i;
    }
  }
  return out;
}

// Every byte outside the unreserved set of RFC 3986 as %XX (upper-case hex).
inline std::string percent_encoded(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// A fresh folder for the files a target writes, removed at exit; in memory when
// /dev/shm can be used, since a file rewritten in place on disk is flushed at each close.
inline std::filesystem::path scratch_folder(const char* name) {
  namespace fs = std::filesystem;
  static std::vector<fs::path> made;
  std::error_code ec;
  const fs::path base =
      fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string tmpl = (base / (std::string(name) + ".XXXXXX")).string();
  if (!::mkdtemp(tmpl.data())) fail("a scratch folder", tmpl);
  if (made.empty())
    std::atexit([] {
      std::error_code ec;
      for (const auto& p : made) fs::remove_all(p, ec);
    });
  made.emplace_back(tmpl);
  return made.back();
}

}  // namespace fuzz

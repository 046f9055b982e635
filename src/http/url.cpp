/*
 * Turns URL-escaped text back into bytes with one decoder shared by two entry points. The form
 * variant also reads '+' as a blank and then passes the result through a UTF-8 repair.
 */
#include "http/url.hpp"

#include <utf8proc.h>

namespace zenvaro::url {
namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // Two bytes must follow the '%', so a final "%4" is copied unchanged.
    if (c == '%' && i + 2 < s.size()) {
      int h = hex(s[i + 1]), l = hex(s[i + 2]);
      if (h >= 0 && l >= 0) {
        out += static_cast<char>(h * 16 + l);
        i += 2;
        continue;
      }
    }
    out += (plus_is_space && c == '+') ? ' ' : c;
  }
  return out;
}

std::string lossy_utf8(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    utf8proc_int32_t cp;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                              static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    if (n <= 0) {
      out += "\xEF\xBF\xBD";
      // Moves on by a single byte, so each byte that starts no valid sequence gives its own
      // U+FFFD.
      ++i;
      continue;
    }
    out.append(s, i, static_cast<std::size_t>(n));
    i += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace

std::string percent_decode(std::string_view s) { return decode(s, false); }

// The repair has to come after decoding, since escapes such as %FF can themselves produce invalid
// bytes.
std::string form_decode(std::string_view s) { return lossy_utf8(decode(s, true)); }

}  // namespace zenvaro::url

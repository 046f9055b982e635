// The text forms of strings and numbers of the streaming JSON writer.
#include "json/writer.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "util/text.hpp"

namespace zenvaro::json_out {

namespace {

constexpr std::uint64_t kSatu = 0x0101010101010101ULL;
constexpr std::uint64_t kAtas = 0x8080808080808080ULL;

// Whether one of the 8 bytes in `v` needs a look: not ASCII, a control character, '"' or
// '\\'. May say yes for none (the bytes are then looked at one by one), never no for one.
bool ada_khusus(std::uint64_t v) {
  const auto ada_nol = [](std::uint64_t x) { return (x - kSatu) & ~x & kAtas; };
  return ((v | ((v - kSatu * 0x20) & ~v)) & kAtas) != 0 || ada_nol(v ^ (kSatu * '"')) != 0 ||
         ada_nol(v ^ (kSatu * '\\')) != 0;
}

}  // namespace

void tulis_teks(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::size_t awal = out.size();
  const char* p = s.data();
  const std::size_t n = s.size();
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      std::uint64_t v;
      std::memcpy(&v, p + i, 8);
      if (!ada_khusus(v)) {
        i += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(p[i]);
    if (c >= 0x80) {
      char32_t cp;
      const std::size_t lebar = text::decode_code_point(s, i, cp);
      if (lebar == 0) {
        // Rare: nlohmann's replacement rules, by nlohmann.
        out.resize(awal);
        out += nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
      }
      i += lebar;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(p + run, i - run);
    run = ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(u, sizeof u);
      }
    }
  }
  out.append(p + run, n - run);
  out += '"';
}

void tulis_angka(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  std::array<char, 64> buf;
  // Whole values below 10^15 (counts, most prices) as their digits and ".0", which is
  // what the shortest form gives them; the rest by nlohmann's own conversion.
  if (std::trunc(v) == v && std::fabs(v) < 1e15 && !(v == 0 && std::signbit(v))) {
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<std::int64_t>(v));
    out.append(buf.data(), end);
    out += ".0";
    return;
  }
  char* end = nlohmann::detail::to_chars(buf.data(), buf.data() + buf.size(), v);
  out.append(buf.data(), end);
}

}  // namespace zenvaro::json_out

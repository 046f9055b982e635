// fuzz-sources: src/util/text.cpp
// fuzz-link: -lutf8proc -lfmt
// fuzz-options: -max_len=1024
// The text helpers: the UTF-8 check against a plain decoder; trim and lower never
// split a sequence, never turn valid text invalid and are idempotent; the quoted form
// reads back; the number forms of messages read back to the same double, the message
// form in plain digits only. The input is the text; its first 8 bytes, and the whole of
// it read as a decimal, are also the doubles.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "util/text.hpp"

namespace {

namespace text = zenvaro::text;
using fuzz::shown;

// This list is the standard the trim checks measure against. U+0085 and U+00A0 are code points
// here, two bytes each in UTF-8, so a stray 0x85 or 0xA0 byte does not count as white space.
// U+200B and U+FEFF are not in it, so trim has to leave them in place.
bool white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Offsets strictly inside a well-formed sequence of `s`, walking from its start.
std::vector<bool> inside_sequence(std::string_view s) {
  // One slot more than there are bytes, since check_trim also looks up the end offset, which may
  // equal s.size().
  std::vector<bool> inside(s.size() + 1, false);
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = fuzz::utf8_at(s, i);
    // A malformed byte is a unit of its own: the walk still advances, and a cut on either side of
    // it is allowed.
    if (n == 0) n = 1;
    // For "é" (C3 A9) only offset 1 is marked; 0 and 2 stay legal places to cut.
    for (std::size_t k = 1; k < n; ++k) inside[i + k] = true;
    i += n;
  }
  return inside;
}

// Code points of well-formed text.
std::vector<char32_t> code_points(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = 0;
    std::size_t n = fuzz::utf8_at(s, i, &c);
    // Zero would leave i in place and the loop without an end. check_lower therefore validates
    // both texts before it passes them in.
    if (n == 0) fuzz::fail("code_points of invalid text", shown(s));
    out.push_back(c);
    i += n;
  }
  return out;
}

// A single well-formed white-space code point, nothing else.
bool is_one_white_space(std::string_view s) {
  char32_t c = 0;
  // The length must equal the whole size, so a space followed by another byte is not a match, and
  // neither is a malformed piece.
  return !s.empty() && fuzz::utf8_at(s, 0, &c) == s.size() && white_space(c);
}

void check_utf8(std::string_view s) {
  FUZZ_REQUIRE(text::is_valid_utf8(s) == fuzz::utf8_valid(s), "is_valid_utf8 agrees with a plain decoder", shown(s));
}

void check_trim(std::string_view s) {
  const std::string_view r = text::trim(s);
  // Must hold before the offsets are taken: subtracting pointers means nothing if r views other
  // storage.
  FUZZ_REQUIRE(r.data() >= s.data() && r.data() + r.size() <= s.data() + s.size(), "trim returns a part of its input",
          shown(s));
  const auto b = static_cast<std::size_t>(r.data() - s.data());
  const std::size_t e = b + r.size();
  const auto inside = inside_sequence(s);
  // Catches a trim that works on bytes. "à" is C3 A0; taking A0 for a no-break space would end the
  // result at offset 1, inside the sequence.
  FUZZ_REQUIRE(!inside[b] && !inside[e], "trim cuts between sequences", shown(s) + " -> " + shown(r));
  // What was cut is white space, code point by code point.
  for (auto cut : {s.substr(0, b), s.substr(e)}) {
    for (std::size_t i = 0; i < cut.size();) {
      char32_t c = 0;
      std::size_t n = fuzz::utf8_at(cut, i, &c);
      // n > 0 also forbids cutting malformed bytes: they are not white space, so trim has to stop
      // at them.
      FUZZ_REQUIRE(n > 0 && white_space(c), "trim removes only white space", shown(s) + " -> " + shown(r));
      i += n;
    }
  }
  // And nothing more was left at either end.
  for (std::size_t n = 1; n <= 4 && n <= r.size(); ++n) {
    // A UTF-8 sequence has four bytes at most, so trying lengths 1 to 4 covers whichever code
    // point stands at the end. U+3000, for one, shows up at n = 3.
    FUZZ_REQUIRE(!is_one_white_space(r.substr(0, n)), "trim leaves no white space in front", shown(s) + " -> " + shown(r));
    FUZZ_REQUIRE(!is_one_white_space(r.substr(r.size() - n)), "trim leaves no white space behind",
            shown(s) + " -> " + shown(r));
  }
  if (fuzz::utf8_valid(s)) FUZZ_REQUIRE(fuzz::utf8_valid(r), "trim keeps valid text valid", shown(s));
  FUZZ_REQUIRE(text::trim(r) == r, "trim is idempotent", shown(s));
  FUZZ_REQUIRE(text::is_blank(s) == r.empty(), "is_blank is an empty trim", shown(s));
}

void check_lower(std::string_view s) {
  const std::string l = text::lower(s);
  // Asked of malformed input too, so lower may not pass broken bytes through.
  FUZZ_REQUIRE(fuzz::utf8_valid(l), "lower gives valid text", shown(s) + " -> " + shown(l));
  FUZZ_REQUIRE(text::lower(l) == l, "lower is idempotent", shown(s) + " -> " + shown(l));
  bool ascii = true;
  for (unsigned char c : s) ascii = ascii && c < 0x80;
  if (ascii) {
    std::string want(s);
    for (char& c : want)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    FUZZ_REQUIRE(l == want, "lower of ASCII is ASCII lower case", shown(s) + " -> " + shown(l));
  }
  if (!fuzz::utf8_valid(s)) return;
  // Code point by code point: each maps alone, except Σ, which looks at its neighbours.
  const auto cps = code_points(s);
  std::size_t dotted = 0;
  bool sigma = false;
  std::string piecewise;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = fuzz::utf8_at(s, i);
    piecewise += text::lower(s.substr(i, n));
    i += n;
  }
  for (char32_t c : cps) {
    // İ (U+0130) lowers to "i" plus the combining dot U+0307. "aİ" has two code points and dotted
    // is 1, so three are expected.
    dotted += c == 0x130;
    sigma = sigma || c == 0x3A3;
  }
  FUZZ_REQUIRE(code_points(l).size() == cps.size() + dotted, "lower maps one code point to one (İ to two)",
          shown(s) + " -> " + shown(l));
  if (!sigma) FUZZ_REQUIRE(l == piecewise, "lower works code point by code point", shown(s) + " -> " + shown(l));
}

// Reads the quoted form back; nullopt on a form quoted() never writes.
std::optional<std::string> unquote(std::string_view q) {
  // The size test comes first because a lone '"' is both front and back.
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') return std::nullopt;
  q = q.substr(1, q.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < q.size(); ++i) {
    if (q[i] == '"') return std::nullopt;
    if (q[i] != '\\') {
      out += q[i];
      continue;
    }
    if (++i == q.size()) return std::nullopt;
    switch (q[i]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '0': out += '\0'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'u': {
        auto close = q.find('}', i);
        // The test for '{' at i + 1 puts close at i + 2 or later, so the length close - i - 2
        // below cannot wrap around.
        if (i + 1 >= q.size() || q[i + 1] != '{' || close == std::string_view::npos) return std::nullopt;
        std::uint32_t c = 0;
        auto hex = q.substr(i + 2, close - i - 2);
        auto [p, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), c, 16);
        // from_chars stops at the first character that is not a hex digit, so p must have reached
        // the end. A value too big for 32 bits comes back as an error in ec.
        if (hex.empty() || ec != std::errc{} || p != hex.data() + hex.size() || c > 0x10FFFF) return std::nullopt;
        char buf[4];
        std::size_t n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (n == 1) buf[0] = static_cast<char>(c);
        else {
          // Filled from the last byte back, six bits at a time. U+00E9 has n = 2: buf[1] becomes
          // A9, c is left at 3, and the lead byte is C0 | 3 = C3.
          for (std::size_t k = n - 1; k > 0; --k, c >>= 6) buf[k] = static_cast<char>(0x80 | (c & 0x3F));
          buf[0] = static_cast<char>((n == 2 ? 0xC0 : n == 3 ? 0xE0 : 0xF0) | c);
        }
        out.append(buf, n);
        // Leaves i on the '}', which the loop's own ++i then steps over.
        i = close;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

void check_quoted(std::string_view s) {
  const std::string q = text::quoted(s);
  FUZZ_REQUIRE(fuzz::utf8_valid(q), "quoted gives valid text", shown(s) + " -> " + shown(q));
  for (unsigned char c : q) FUZZ_REQUIRE(c >= 0x20 && c != 0x7F, "quoted shows no control byte", shown(s) + " -> " + shown(q));
  auto back = unquote(q);
  // Malformed input must still give a form that unquote can parse; only valid text must also come
  // back unchanged.
  FUZZ_REQUIRE(back.has_value(), "quoted form is readable", shown(s) + " -> " + shown(q));
  if (fuzz::utf8_valid(s)) FUZZ_REQUIRE(*back == s, "quoted form of valid text reads back", shown(s) + " -> " + shown(q));
}

std::string shown_double(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%a (%.17g)", v, v);
  return buf;
}

// Comparing bytes tells -0.0 from 0.0, which == does not.
bool same_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

double read_back(const std::string& s) {
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || p != s.data() + s.size()) fuzz::fail("number form reads back", shown(s));
  return v;
}

void check_number(double v) {
  const std::string m = text::angka_pesan(v);
  const std::string sd = text::shortest_double(v);
  // NaN and the infinities return early, because the digit checks below hold for finite values
  // only. The sign of a NaN is not looked at.
  if (std::isnan(v)) {
    FUZZ_REQUIRE(m == "NaN" && sd == "NaN", "NaN is written NaN", m + " " + sd);
    return;
  }
  if (std::isinf(v)) {
    const char* want = v < 0 ? "-inf" : "inf";
    FUZZ_REQUIRE(m == want && sd == want, "infinity is written inf", m + " " + sd);
    return;
  }
  auto at = [&] { return shown_double(v) + " -> " + m; };
  // Plain digits: an optional '-', digits, at most one '.'; no exponent.
  std::size_t dots = 0;
  for (std::size_t i = 0; i < m.size(); ++i) {
    const char c = m[i];
    FUZZ_REQUIRE((c >= '0' && c <= '9') || c == '.' || (c == '-' && i == 0), "message number is plain digits", at());
    dots += c == '.';
  }
  FUZZ_REQUIRE(dots <= 1, "message number has one point at most", at());
  FUZZ_REQUIRE(same_double(read_back(m), v), "message number reads back to the same double", at());
  // front() is defined here, since read_back has already refused an empty m.
  const std::string_view mag = std::string_view(m).substr(m.front() == '-' ? 1 : 0);
  FUZZ_REQUIRE((m.front() == '-') == std::signbit(v), "message number keeps the sign", at());
  FUZZ_REQUIRE(!mag.empty() && mag.front() != '.' && mag.back() != '.', "message number has digits on both sides", at());
  FUZZ_REQUIRE(mag.size() == 1 || mag.front() != '0' || mag[1] == '.', "message number has no leading zero", at());
  // Together with the check for digits on both sides this makes 2.0 come out as "2", and -0.0 as
  // "-0".
  if (dots == 1) FUZZ_REQUIRE(mag.back() != '0', "message number has no trailing zero after the point", at());
  // Shortest: as many significant digits as the shortest round-trip form.
  char buf[64];
  // Without a precision to_chars writes the fewest digits that read back to the same value. The
  // sign was checked above, hence fabs.
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  std::string want;
  for (char c : sci.substr(0, sci.find('e')))
    if (c != '.') want += c;
  std::string got;
  for (char c : mag)
    if (c != '.') got += c;
  auto strip = [](std::string& d) {
    while (d.size() > 1 && d.front() == '0') d.erase(0, 1);
    while (d.size() > 1 && d.back() == '0') d.pop_back();
  };
  // Zeros that only place the point are dropped from both. 1500 gives "1.5e+03" and "1500", both
  // "15"; 0.05 gives "5e-02" and "0.05", both "5". One digit always stays, so zero compares as
  // "0".
  strip(want);
  strip(got);
  FUZZ_REQUIRE(got == want, "message number has the shortest digits", at() + " (shortest " + std::string(sci) + ")");

  auto at2 = [&] { return shown_double(v) + " -> " + sd; };
  FUZZ_REQUIRE(same_double(read_back(sd), v), "shortest_double reads back to the same double", at2());
  // Unlike the message form, a whole number needs its point here; only a form with an exponent may
  // go without.
  if (sd.find('e') == std::string::npos)
    FUZZ_REQUIRE(sd.find('.') != std::string::npos, "shortest_double without exponent has a point", at2());

  // The largest double has 309 digits before the point, so with sign, point, two decimals and the
  // terminator it needs 314 bytes.
  char two[400];
  std::snprintf(two, sizeof two, "%.2f", v);
  FUZZ_REQUIRE(text::dua_desimal(v) == two, "dua_desimal is two decimals", shown_double(v) + " -> " + text::dua_desimal(v));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);
  check_utf8(s);
  check_trim(s);
  check_lower(s);
  check_quoted(s);
  if (size >= sizeof(double)) {
    double v;
    // Copied, as data need not be aligned for a double. Any bit pattern can arrive, NaN and the
    // infinities included.
    std::memcpy(&v, data, sizeof v);
    check_number(v);
  }
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // p is not compared with the end, so a leading number is enough: "1.5kg" checks 1.5. Text
  // without one, or out of range, is passed over.
  if (ec == std::errc{}) check_number(v);
  return 0;
}

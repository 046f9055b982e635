/*
 * Walks UTF-8 text by code point to check, trim, quote, repair or change its case, and writes
 * doubles as decimal text. Decoding goes through one wrapper around utf8proc whose zero result
 * means bad bytes: validation fails on it, trimming stops at it, while quoting and case mapping
 * consume one byte and go on. utf8_fault reads the bytes itself, because it must tell a cut-off
 * sequence from a wrong one. The two shortest number forms share one split into digits and
 * exponent and differ in when they write an exponent.
 */
#include "util/text.hpp"

#include <fmt/format.h>
#include <utf8proc.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace zenvaro::text {
namespace {

#include "util/unicode_tables.inc"

// Decodes one code point at s[i]; returns its length, or 0 when the bytes are not UTF-8.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
  utf8proc_int32_t c = 0;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                            static_cast<utf8proc_ssize_t>(s.size() - i), &c);
  // utf8proc reports bad bytes as a negative length. cp is left untouched then, so callers must
  // test the result before reading it.
  if (n <= 0) return 0;
  cp = static_cast<char32_t>(c);
  return static_cast<std::size_t>(n);
}

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      // The range ends at U+200A: the zero width space U+200B does not have the White_Space
      // property.
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool is_printable(char32_t c) {
  if (c < 0x20 || c == 0x7F) return false;
  // ASCII is settled before the categories, so the plain space is printable although other ZS
  // characters, such as U+00A0, are not.
  if (c < 0x7F) return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_CC: case UTF8PROC_CATEGORY_CF: case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO: case UTF8PROC_CATEGORY_CN: case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP: case UTF8PROC_CATEGORY_ZS: case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME:
      return false;
    default:
      return true;
  }
}

bool is_cased(char32_t c) {
  const auto cp = static_cast<utf8proc_int32_t>(c);
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
      return true;
    default:
      // Some characters outside the letter categories still have case pairs, such as the circled
      // letters: ⓐ maps to Ⓐ.
      return utf8proc_tolower(cp) != cp || utf8proc_toupper(cp) != cp;
  }
}

bool is_case_ignorable(char32_t c) {
  // Listed by value because categories alone would miss some of them: the apostrophe and the full
  // stop are ordinary punctuation, yet may stand inside a word.
  switch (c) {
    case 0x27: case 0x2E: case 0x3A: case 0x5E: case 0x60: case 0xA8: case 0xAD: case 0xAF: case 0xB4:
    case 0xB7: case 0xB8: case 0x387: case 0x5F4: case 0x2018: case 0x2019: case 0x2024: case 0x2027:
    case 0xFE13: case 0xFE52: case 0xFE55: case 0xFF07: case 0xFF0E: case 0xFF1A:
      return true;
    default:
      break;
  }
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_ME: case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_SK:
      return true;
    default:
      return false;
  }
}

void append_utf8(std::string& out, char32_t c) {
  utf8proc_uint8_t buf[4];
  auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

void append_hex_escape(std::string& out, std::uint32_t c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char buf[8];
  int n = 0;
  do {
    buf[n++] = kDigits[c & 0xF];
    c >>= 4;
  } while (c != 0);
  out += "\\u{";
  while (n > 0) out += buf[--n];
  out += '}';
}

// Shortest round-trip digits and the decimal exponent: v = 0.d1d2...dn * 10^point.
struct Digits {
  // Significant digits only, without sign, decimal point or trailing zeros: 1500000 has "15" with
  // point 7, and 0.05 has "5" with point -1.
  std::string digits;
  int point = 0;
};

Digits shortest_digits(double v) {
  char buf[64];
  // Without a precision argument to_chars gives the shortest digits that read back exactly. v must
  // be finite, since "inf" has no exponent to split off; the sign is dropped here and added by the
  // callers.
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  auto e = s.find('e');
  Digits d;
  for (char c : s.substr(0, e))
    if (c != '.') d.digits += c;
  int exp = std::atoi(std::string(s.substr(e + 1)).c_str());
  // The exponent belongs to the form d.ddd while point belongs to 0.dddd, hence one more: 1.5e+06
  // gives 7.
  d.point = exp + 1;
  return d;
}

std::string plain_from(const Digits& d) {
  const int len = static_cast<int>(d.digits.size());
  std::string out;
  // Three positions of the decimal point: before the digits ("5", -1 gives 0.05), after them
  // ("15", 7 gives 1500000) or among them ("125", 2 gives 12.5). Whole values get no ".0" here.
  if (d.point <= 0) {
    out = "0.";
    out.append(static_cast<std::size_t>(-d.point), '0');
    out += d.digits;
  } else if (d.point >= len) {
    out = d.digits;
    out.append(static_cast<std::size_t>(d.point - len), '0');
  } else {
    out = d.digits.substr(0, static_cast<std::size_t>(d.point));
    out += '.';
    out += d.digits.substr(static_cast<std::size_t>(d.point));
  }
  return out;
}

}  // namespace

std::size_t decode_code_point(std::string_view s, std::size_t i, char32_t& cp) {
  // decode subtracts i from the size, so an offset beyond the end would turn into a negative
  // length, which utf8proc does not treat as a bound.
  if (i >= s.size()) return 0;
  return decode(s, i, cp);
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t c;
    auto n = decode(s, i, c);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::optional<Utf8Fault> utf8_fault(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t width = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (b >= 0xC2 && b <= 0xDF) {
      width = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      width = 3;
      // The narrowed second byte rules out overlong forms after E0 and F0, surrogates after ED,
      // and values above U+10FFFF after F4.
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      width = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      // A stray continuation byte, C0, C1 or F5 and above cannot start a sequence, so it is a
      // fault by itself.
      return Utf8Fault{i, 1};
    }
    // Each following byte in turn: the end of the text first makes the sequence
    // incomplete, a byte out of range ends the maximal subpart before it.
    for (std::size_t k = 1; k < width; ++k) {
      if (i + k >= n) return Utf8Fault{i, std::nullopt};
      const unsigned char c = p[i + k];
      const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
      // The k bytes before this one were good and form the fault; this one is read afresh. E2 28
      // gives length 1, F0 9F 98 41 gives 3.
      if (c < l || c > h) return Utf8Fault{i, k};
    }
    i += width;
  }
  return std::nullopt;
}

std::string describe(const Utf8Fault& fault) {
  if (fault.error_len)
    return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *fault.error_len, fault.valid_up_to);
  return fmt::format("incomplete utf-8 byte sequence from index {}", fault.valid_up_to);
}

std::string utf8_lossy(std::string_view s) {
  std::string out;
  while (auto fault = utf8_fault(s)) {
    out.append(s.substr(0, fault->valid_up_to));
    out += "\xEF\xBF\xBD";
    // Offsets are relative to the shortened view. A fault without a length reaches the end of the
    // text, so the whole remainder becomes one U+FFFD and the loop ends.
    s.remove_prefix(fault->valid_up_to + fault->error_len.value_or(s.size() - fault->valid_up_to));
  }
  out.append(s);
  return out;
}

bool is_alphabetic(char32_t c) {
  // Setting bit 0x20 folds capitals onto small letters; the neighbours '@' and '[' become '`' and
  // '{', still outside the range.
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_NL:
      return true;
    default:
      break;
  }
  const auto* end = std::end(kOtherAlphabetic);
  // Finds the first range starting after c, so only the range before it can contain c. This needs
  // the table sorted by start, without overlaps.
  const auto* it = std::upper_bound(std::begin(kOtherAlphabetic), end, c,
                                    [](char32_t v, const char32_t(&range)[2]) { return v < range[0]; });
  return it != std::begin(kOtherAlphabetic) && c <= (*(it - 1))[1];
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

std::string_view first_code_points(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < s.size(); ++k) {
    // Steps over a lead byte and then its continuation bytes, so the cut never splits a character:
    // one code point of "é" keeps two bytes.
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return s.substr(0, i);
}

std::string_view trim(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
    char32_t c;
    auto n = decode(s, b, c);
    // Bytes that do not decode are not white space, so they end the trimming and stay in the text.
    if (n == 0 || !is_white_space(c)) break;
    b += n;
  }
  std::size_t e = s.size();
  while (e > b) {
    // Step back to the start of the last code point.
    std::size_t start = e - 1;
    while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    char32_t c;
    auto n = decode(s, start, c);
    // The length check catches stray continuation bytes: for a space followed by 0x80 the step
    // back lands on the space, which covers one byte of two, so nothing is removed.
    if (n == 0 || start + n != e || !is_white_space(c)) break;
    e = start;
  }
  return s.substr(b, e - b);
}

bool is_blank(std::string_view s) { return trim(s).empty(); }

std::optional<std::string> trim_opsional(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  const auto t = trim(*s);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::string quoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t c;
    auto n = decode(s, i, c);
    if (n == 0) {  // not UTF-8: show the byte escaped
      append_hex_escape(out, static_cast<unsigned char>(s[i]));
      ++i;
      continue;
    }
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\0': out += "\\0"; break;
      case U'\t': out += "\\t"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      default:
        if (is_printable(c)) out.append(s.substr(i, n));
        else append_hex_escape(out, static_cast<std::uint32_t>(c));
    }
    i += n;
  }
  out += '"';
  return out;
}

std::string shortest_double(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // signbit also sees the sign of negative zero, which prints as "-0.0".
  std::string sign = std::signbit(v) ? "-" : "";
  if (v == 0) return sign + "0.0";
  Digits d = shortest_digits(v);
  const int len = static_cast<int>(d.digits.size());
  const int kk = d.point;     // 10^(kk-1) <= |v| < 10^kk
  const int k = kk - len;     // v = digits * 10^k
  std::string out = sign;
  // Whole numbers below 1e16: 1500000 has digits "15" and k = 5, giving 1500000.0. 1e16 itself has
  // kk = 17 and takes the exponent form.
  if (k >= 0 && kk <= 16) {
    out += d.digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += plain_from(d);
  } else if (kk > -5 && kk <= 0) {
    out += plain_from(d);
  } else {
    out += d.digits[0];
    if (len > 1) {
      out += '.';
      out += d.digits.substr(1);
    }
    out += 'e';
    // The exponent goes with one digit before the point, hence kk - 1: "15" with kk = -6 gives
    // 1.5e-7.
    out += std::to_string(kk - 1);
  }
  return out;
}

bool sama_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

std::string lower(std::string_view s) {
  // Everything is decoded first because the form of Σ depends on the characters on both sides of
  // it.
  std::vector<char32_t> cps;
  cps.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = 0;
    std::size_t n = decode(s, i, c);
    if (n == 0) {  // not UTF-8: the byte as Latin-1, which keeps the rest readable
      c = static_cast<unsigned char>(s[i]);
      n = 1;
    }
    cps.push_back(c);
    i += n;
  }
  std::string out;
  out.reserve(s.size());
  for (std::size_t k = 0; k < cps.size(); ++k) {
    const char32_t c = cps[k];
    if (c == 0x130) {  // İ: i and a combining dot above
      out += 'i';
      append_utf8(out, 0x307);
      continue;
    }
    if (c == 0x3A3) {  // Σ: final form at the end of a word
      // Both scans skip case-ignorable characters to reach the nearest deciding neighbour. The
      // last letter of ΟΔΟΣ becomes ς, while a Σ standing alone has no cased letter before it and
      // becomes σ.
      std::size_t b = k;
      while (b > 0 && is_case_ignorable(cps[b - 1])) --b;
      const bool after_cased = b > 0 && is_cased(cps[b - 1]);
      std::size_t a = k + 1;
      while (a < cps.size() && is_case_ignorable(cps[a])) ++a;
      const bool before_cased = a < cps.size() && is_cased(cps[a]);
      append_utf8(out, after_cased && !before_cased ? 0x3C2 : 0x3C3);
      continue;
    }
    append_utf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
  }
  return out;
}

std::string upper(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = 0;
    std::size_t n = decode(s, i, c);
    if (n == 0) {  // not UTF-8: the byte as Latin-1, as lower() does
      c = static_cast<unsigned char>(s[i]);
      n = 1;
    }
    i += n;
    if (c < 0x80) {
      out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
      continue;
    }
    const auto* end = std::end(kUpperSpecial);
    // Looked up before utf8proc_toupper, which can return only one code point. The binary search
    // needs the rows sorted by their first element.
    const auto* it = std::lower_bound(std::begin(kUpperSpecial), end, c,
                                      [](const char32_t(&m)[4], char32_t v) { return m[0] < v; });
    if (it != end && (*it)[0] == c) {
      // A row holds the source and up to three results; a zero ends a shorter one.
      for (int k = 1; k < 4 && (*it)[k] != 0; ++k) append_utf8(out, (*it)[k]);
      continue;
    }
    append_utf8(out, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c))));
  }
  return out;
}

std::string angka_pesan(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  std::string out = std::signbit(v) ? "-" : "";
  // Negative zero gives "-0".
  if (v == 0) return out + "0";
  return out + plain_from(shortest_digits(v));
}

// Rounds the stored binary value, not its decimal reading: 1.005 is held slightly below that and
// gives "1.00".
std::string dua_desimal(double v) { return fmt::format("{:.2f}", v); }

}  // namespace zenvaro::text

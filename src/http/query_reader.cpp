/*
 * Splits form-encoded query text into decoded pairs and converts decimal text to range-checked
 * integers. Both work on views of the caller's text, and repeated keys stay as separate pairs in
 * their original order.
 */
#include "http/query_reader.hpp"

#include "http/url.hpp"

namespace zenvaro::query_in {

std::vector<std::pair<std::string, std::string>> parse_form(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    // Without the npos test, amp + 1 would wrap to 0 and the loop would never end.
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (piece.empty()) continue;
    auto eq = piece.find('=');
    std::string_view k = piece.substr(0, eq);
    std::string_view v = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
    // Decoding comes after the split, so an encoded %26 or %3D stays part of its key or value.
    pairs.emplace_back(url::form_decode(k), url::form_decode(v));
  }
  return pairs;
}

bool parse_integer(std::string_view s, std::int64_t min, std::int64_t max, std::int64_t& out, std::string& message) {
  if (s.empty()) {
    message = "cannot parse integer from empty string";
    return false;
  }
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    if (s.size() == 1) {
      message = "invalid digit found in string";
      return false;
    }
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') {
      message = "invalid digit found in string";
      return false;
    }
    int d = c - '0';
    if (negative) {
      // Tested before multiplying, so v cannot overflow. With min -128 and v -12, digit 8 passes
      // (-120 / 10 = -12) but 9 fails (-119 / 10 = -11).
      if (v < (min + d) / 10) {
        message = "number too small to fit in target type";
        return false;
      }
      v = v * 10 - d;
    } else {
      if (v > (max - d) / 10) {
        message = "number too large to fit in target type";
        return false;
      }
      v = v * 10 + d;
    }
  }
  out = v;
  return true;
}

}  // namespace zenvaro::query_in

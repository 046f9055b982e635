// fuzz-sources: src/http/query_reader.cpp src/http/url.cpp src/json/reader.cpp src/util/text.cpp
// fuzz-link: -lutf8proc -lfmt
// fuzz-options: -max_len=4096
// The query-string reader: the pairs agree with a plain decoder and are valid UTF-8,
// encoding them again and reading gives the same pairs, and reading into a described
// structure accepts exactly what a reference of its rules accepts (known keys once,
// required ones present, `true`/`false`, integers in range), with the same reason.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.hpp"
#include "http/query_reader.hpp"

namespace {

namespace q = zenvaro::query_in;
using fuzz::shown;
using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Filter {
  std::string cari;
  bool aktif;
  std::int8_t kecil;
  std::int32_t halaman;
  std::int64_t id;
  std::optional<std::string> kode;
  std::optional<std::int64_t> offset;
  std::optional<std::int32_t> limit;
  std::optional<bool> semua;
};
ZV_DESCRIBE_STRUCT(Filter, cari, aktif, kecil, halaman, id, kode, offset, limit, semua)

// Pairs by the rules: split at '&', empty pieces skipped, key and value split at the
// first '=', '+' and %XX decoded, bytes that start no UTF-8 sequence as U+FFFD.
Pairs reference_pairs(std::string_view query) {
  Pairs out;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t amp = query.find('&', start);
    if (amp == std::string_view::npos) amp = query.size();
    std::string_view piece = query.substr(start, amp - start);
    start = amp + 1;
    if (piece.empty()) continue;
    std::size_t eq = piece.find('=');
    std::string_view k = eq == std::string_view::npos ? piece : piece.substr(0, eq);
    std::string_view v = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
    out.emplace_back(fuzz::utf8_lossy(fuzz::percent_decoded(k, true)), fuzz::utf8_lossy(fuzz::percent_decoded(v, true)));
  }
  return out;
}

std::string shown_pairs(const Pairs& pairs) {
  std::string out;
  for (const auto& [k, v] : pairs) out += shown(k) + "=" + shown(v) + " ";
  return out;
}

std::string form_encoded(const Pairs& pairs) {
  std::string out;
  for (const auto& [k, v] : pairs) {
    if (!out.empty()) out += '&';
    out += fuzz::percent_encoded(k);
    out += '=';
    std::string e = fuzz::percent_encoded(v);
    // A blank may also be written '+'.
    for (std::size_t i = 0; (i = e.find("%20", i)) != std::string::npos;) e.replace(i, 3, "+");
    out += e;
  }
  return out;
}

// An integer by the rules, with 128-bit arithmetic: an optional sign, one digit at
// least; the first fault met from the left is the reason.
bool reference_integer(std::string_view s, std::int64_t min, std::int64_t max, std::int64_t& out, std::string& why) {
  if (s.empty()) {
    why = "cannot parse integer from empty string";
    return false;
  }
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.remove_prefix(1);
    if (s.empty()) {
      why = "invalid digit found in string";
      return false;
    }
  }
  __int128 v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') {
      why = "invalid digit found in string";
      return false;
    }
    v = v * 10 + (negative ? -(c - '0') : (c - '0'));
    if (v > max) {
      why = "number too large to fit in target type";
      return false;
    }
    if (v < min) {
      why = "number too small to fit in target type";
      return false;
    }
  }
  out = static_cast<std::int64_t>(v);
  return true;
}

template <class T>
bool reference_value(const std::string& s, T& out, std::string& why) {
  if constexpr (std::is_same_v<T, std::string>) {
    out = s;
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (s != "true" && s != "false") {
      why = "provided string was not `true` or `false`";
      return false;
    }
    out = s == "true";
    return true;
  } else {
    std::int64_t v = 0;
    if (!reference_integer(s, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v, why)) return false;
    out = static_cast<T>(v);
    return true;
  }
}

// Reads the pairs into a Filter by the rules; the reason of a refusal in `why`.
bool reference_read(const Pairs& pairs, Filter& f, std::string& why) {
  bool seen[9] = {};
  f.kode.reset();
  f.offset.reset();
  f.limit.reset();
  f.semua.reset();
  for (const auto& [k, v] : pairs) {
    static const char* const names[] = {"cari", "aktif", "kecil", "halaman", "id", "kode", "offset", "limit", "semua"};
    int index = -1;
    for (int n = 0; n < 9; ++n)
      if (k == names[n]) index = n;
    if (index < 0) continue;
    if (seen[index]) {
      why = "duplicate field `" + k + "`";
      return false;
    }
    seen[index] = true;
    bool ok = true;
    switch (index) {
      case 0: ok = reference_value(v, f.cari, why); break;
      case 1: ok = reference_value(v, f.aktif, why); break;
      case 2: ok = reference_value(v, f.kecil, why); break;
      case 3: ok = reference_value(v, f.halaman, why); break;
      case 4: ok = reference_value(v, f.id, why); break;
      case 5: f.kode.emplace(); ok = reference_value(v, *f.kode, why); break;
      case 6: f.offset.emplace(); ok = reference_value(v, *f.offset, why); break;
      case 7: f.limit.emplace(); ok = reference_value(v, *f.limit, why); break;
      case 8: f.semua.emplace(); ok = reference_value(v, *f.semua, why); break;
    }
    if (!ok) return false;
  }
  static const char* const required[] = {"cari", "aktif", "kecil", "halaman", "id"};
  for (int n = 0; n < 5; ++n) {
    if (!seen[n]) {
      why = std::string("missing field `") + required[n] + "`";
      return false;
    }
  }
  return true;
}

bool same(const Filter& a, const Filter& b) {
  return a.cari == b.cari && a.aktif == b.aktif && a.kecil == b.kecil && a.halaman == b.halaman && a.id == b.id &&
         a.kode == b.kode && a.offset == b.offset && a.limit == b.limit && a.semua == b.semua;
}

// The integer parser alone, for every width a handler reads, and its text read back.
void check_integer(std::string_view s) {
  const std::pair<std::int64_t, std::int64_t> ranges[] = {
      {std::numeric_limits<std::int8_t>::min(), std::numeric_limits<std::int8_t>::max()},
      {std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()},
      {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()},
      {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()},
  };
  for (auto [min, max] : ranges) {
    std::int64_t got = 0, want = 0;
    std::string why_got, why_want;
    const bool ok = q::parse_integer(s, min, max, got, why_got);
    const bool ref = reference_integer(s, min, max, want, why_want);
    FUZZ_REQUIRE(ok == ref, "parse_integer accepts what the rules accept", shown(s) + " max " + std::to_string(max));
    if (ok) {
      FUZZ_REQUIRE(got == want, "parse_integer reads the right value", shown(s) + " -> " + std::to_string(got));
      // Written again: the digits less sign '+' and leading zeros.
      std::string_view digits = s.substr(s[0] == '+' || s[0] == '-' ? 1 : 0);
      while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
      std::string canonical = (s[0] == '-' && digits != "0" ? "-" : "") + std::string(digits);
      FUZZ_REQUIRE(std::to_string(got) == canonical, "an accepted integer is written back as read", shown(s));
    } else {
      FUZZ_REQUIRE(why_got == why_want, "parse_integer gives the reason of the first fault",
                   shown(s) + ": " + why_got + " / " + why_want);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view query(reinterpret_cast<const char*>(data), size);

  const Pairs pairs = q::parse_form(query);
  const Pairs want = reference_pairs(query);
  FUZZ_REQUIRE(pairs == want, "parse_form agrees with a plain decoder",
               shown(query) + " -> " + shown_pairs(pairs) + " / " + shown_pairs(want));
  for (const auto& [k, v] : pairs)
    FUZZ_REQUIRE(fuzz::utf8_valid(k) && fuzz::utf8_valid(v), "query keys and values are valid UTF-8", shown(query));
  const std::string again = form_encoded(pairs);
  FUZZ_REQUIRE(q::parse_form(again) == pairs, "pairs encoded again read the same", shown(query) + " -> " + shown(again));

  Filter got{}, ref{};
  std::string why_got, why_ref;
  const bool ok = q::read_query(query, got, why_got);
  const bool ok_ref = reference_read(want, ref, why_ref);
  FUZZ_REQUIRE(ok == ok_ref, "read_query accepts what the rules accept",
               shown(query) + ": " + (ok ? "accepted" : why_got) + " / " + (ok_ref ? "accepted" : why_ref));
  if (ok) {
    FUZZ_REQUIRE(same(got, ref), "read_query reads the right values", shown(query));
    Filter twice{};
    std::string why;
    FUZZ_REQUIRE(q::read_query(again, twice, why) && same(twice, got), "an accepted query encoded again reads the same",
                 shown(again) + ": " + why);
  } else {
    FUZZ_REQUIRE(why_got == why_ref, "read_query gives the reason of the first fault", why_got + " / " + why_ref);
  }

  // Each value alone through the integer parser.
  for (const auto& [k, v] : pairs) check_integer(v);
  return 0;
}

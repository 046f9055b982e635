// fuzz-sources: src/service/pecah_sql.cpp src/util/text.cpp
// fuzz-link: -lutf8proc -lfmt
// fuzz-options: -max_len=8192
// The restore's statement splitter. A plain reference walks the script one byte at a
// time and marks each byte as statement text, a separator or dropped (comments, the
// "/*!NNNNN" and "*/" around a versioned body); the statements must be exactly the
// text between the separators, trimmed, the empty ones left out, so that joined with
// their separators they give back the script minus what it drops. None is empty, each
// is trimmed. The restore's pass-over test for LOCK TABLES and UNLOCK TABLES, which
// looks at a few code points only, agrees with the upper case of the whole statement.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "service/pecah_sql.hpp"
#include "util/text.hpp"

namespace {

namespace text = zenvaro::text;
using fuzz::shown;

enum class Mark : std::uint8_t { Text, Separator, Dropped };

std::vector<Mark> reference_marks(std::string_view s) {
  const std::size_t n = s.size();
  std::vector<Mark> m(n, Mark::Text);
  auto drop = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to && k < n; ++k) m[k] = Mark::Dropped;
  };
  // Up to and including the next line feed.
  auto line_end = [&](std::size_t i) {
    while (i < n && s[i] != '\n') ++i;
    return i < n ? i + 1 : n;
  };
  // Where "*/" first begins at `from` or later, or n.
  auto close_at = [&](std::size_t from) {
    for (std::size_t k = from; k + 1 < n; ++k)
      if (s[k] == '*' && s[k + 1] == '/') return k;
    return n;
  };
  char quote = 0;  // ' " ` while inside one
  std::size_t i = 0;
  while (i < n) {
    const char c = s[i];
    if (quote == '`') {
      if (c == '`') quote = 0;
      ++i;
    } else if (quote != 0) {
      if (c == '\\') {
        i += 2;
      } else if (c == quote && i + 1 < n && s[i + 1] == quote) {
        i += 2;
      } else {
        if (c == quote) quote = 0;
        ++i;
      }
    } else if (c == '\'' || c == '"' || c == '`') {
      quote = c;
      ++i;
    } else if (c == '#' || (c == '-' && i + 1 < n && s[i + 1] == '-')) {
      const std::size_t e = line_end(i);
      drop(i, e);
      i = e;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      if (i + 2 < n && s[i + 2] == '!') {
        std::size_t body = i + 3;
        for (int d = 0; d < 5 && body < n && s[body] >= '0' && s[body] <= '9'; ++d) ++body;
        drop(i, body);
        const std::size_t e = close_at(body);
        drop(e, e + 2);
        i = e < n ? e + 2 : n;
      } else {
        const std::size_t e = close_at(i + 2);
        const std::size_t after = e < n ? e + 2 : n;
        drop(i, after);
        i = after;
      }
    } else {
      if (c == ';') m[i] = Mark::Separator;
      ++i;
    }
  }
  return m;
}

std::vector<std::string> reference_statements(std::string_view s) {
  const std::vector<Mark> m = reference_marks(s);
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    const std::string_view t = text::trim(cur);
    if (!t.empty()) out.emplace_back(t);
    cur.clear();
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (m[i] == Mark::Separator) flush();
    else if (m[i] == Mark::Text) cur += s[i];
  }
  flush();
  return out;
}

std::string listed(const std::vector<std::string>& v) {
  std::string out = "[";
  for (const auto& s : v) out += (out.size() > 1 ? ", " : "") + shown(s);
  return out + "]";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view sql(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> got = zenvaro::service::pecah_pernyataan_sql(sql);
  for (const auto& s : got) {
    FUZZ_REQUIRE(!s.empty(), "no statement is empty", listed(got));
    FUZZ_REQUIRE(text::trim(s) == s, "every statement is trimmed", shown(s));
  }
  const std::vector<std::string> want = reference_statements(sql);
  FUZZ_REQUIRE(got == want, "the statements are the script's text between its separators",
               "script " + shown(sql) + "\n    got  " + listed(got) + "\n    want " + listed(want));

  for (const auto& s : got) {
    if (!text::is_valid_utf8(s)) continue;  // the restore is given valid UTF-8 only
    const std::string up = text::upper(text::trim(s));
    const bool want_skip = up.starts_with("LOCK TABLES") || up.starts_with("UNLOCK TABLES");
    FUZZ_REQUIRE(zenvaro::service::dilewati_saat_restore(s) == want_skip,
                 "LOCK TABLES and UNLOCK TABLES, in any case, and only they, are passed over", shown(s));
  }
  return 0;
}

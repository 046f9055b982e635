// fuzz-sources: src/http/router.cpp src/http/extract.cpp src/http/multipart.cpp src/http/response.cpp src/http/url.cpp src/http/query_reader.cpp src/json/reader.cpp src/json/writer.cpp src/util/text.cpp
// fuzz-link: -lutf8proc -lfmt
// fuzz-options: -max_len=4096
// The router and the path extractors. The input is a request path, matched against the
// route table of src/config/routes.cpp (its patterns read from the source) and a few
// shapes of our own. A match is the one a plain search of every pattern picks (literal
// before parameter before catch-all, segment by segment), and putting its parameters
// back into the pattern gives the path again. Parameters are percent-decoded as a plain
// decoder does, decoding an encoded value gives the value, and the extractors refuse
// exactly the invalid UTF-8 and the integers that do not fit, with their texts.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "http/extract.hpp"
#include "http/router.hpp"
#include "http/url.hpp"
#include "util/text.hpp"

namespace {

namespace http = zenvaro::http;
using fuzz::shown;

struct Table {
  http::Router router;
  std::vector<std::string> patterns;
};

// Our own shapes, under a prefix the real table does not use: a literal beside a
// parameter at several depths, parameters after parameters, catch-alls at the root of
// the prefix and below a parameter, an empty literal segment.
const char* const kOwnPatterns[] = {
    "/zz",           "/zz/",          "/zz/a",          "/zz/:p",        "/zz/a/b",       "/zz/:p/b",
    "/zz/a/:q",      "/zz/:p/:q",     "/zz/:p/:q/:r",   "/zz/a/*rest",   "/zz/*all",      "/zz/:p/x/*tail",
    "/zz/a/b/c/d/e", "/zz//x",        "/zz/:p//y",      "/zz/%41",       "/zz/a%2Fb",
};

std::vector<std::string> real_patterns() {
  std::vector<std::string> out;
  std::ifstream in(FUZZ_SOURCE_DIR "/src/config/routes.cpp");
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  static const std::regex kRoute(R"re(\.(?:route|uploads)\("(/[^"]*)"\))re");
  for (std::sregex_iterator it(s.begin(), s.end(), kRoute), end; it != end; ++it) out.push_back((*it)[1].str());
  return out;
}

Table& table() {
  static Table* t = [] {
    auto* t = new Table;
    auto add = [&](const std::string& p) {
      try {
        t->router.route(p);
        t->patterns.push_back(p);
      } catch (const std::logic_error&) {
        // The same pattern twice is fine; a clash is the table's business, not ours.
      }
    };
    auto real = real_patterns();
    if (real.size() < 10) fuzz::fail("route patterns found in src/config/routes.cpp", std::to_string(real.size()));
    for (const auto& p : real) add(p);
    for (const char* p : kOwnPatterns) add(p);
    return t;
  }();
  return *t;
}

// Segments as the router sees them: nothing unless the path starts with '/'.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  if (path.empty() || path[0] != '/') return out;
  std::size_t start = 1;
  for (;;) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) {
      out.push_back(path.substr(start));
      return out;
    }
    out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

struct Candidate {
  std::vector<int> rank;  // per segment: 0 literal, 1 parameter, 2 catch-all
  std::vector<std::pair<std::string, std::string>> params;
  std::string pattern;
};

// Whether `pattern` matches `path`, tried on its own.
std::optional<Candidate> try_pattern(const std::string& pattern, std::string_view path) {
  const auto segs = segments(path);
  const auto pat = segments(pattern);
  if (segs.empty()) return std::nullopt;
  Candidate c;
  c.pattern = pattern;
  for (std::size_t k = 0; k < pat.size(); ++k) {
    std::string_view p = pat[k];
    if (!p.empty() && p[0] == '*') {
      if (k >= segs.size()) return std::nullopt;
      // The rest of the path from this segment on, not empty.
      std::string_view rest = path.substr(static_cast<std::size_t>(segs[k].data() - path.data()));
      if (rest.empty()) return std::nullopt;
      c.rank.push_back(2);
      c.params.emplace_back(std::string(p.substr(1)), std::string(rest));
      return c;
    }
    if (k >= segs.size()) return std::nullopt;
    if (!p.empty() && p[0] == ':') {
      if (segs[k].empty()) return std::nullopt;
      c.rank.push_back(1);
      c.params.emplace_back(std::string(p.substr(1)), std::string(segs[k]));
    } else {
      if (p != segs[k]) return std::nullopt;
      c.rank.push_back(0);
    }
  }
  if (pat.size() != segs.size()) return std::nullopt;
  return c;
}

// The path again, from a pattern and the parameters it matched.
std::string rebuilt(const std::string& pattern, const std::vector<std::pair<std::string, std::string>>& params) {
  std::string out;
  std::size_t next = 0;
  for (std::string_view p : segments(pattern)) {
    out += '/';
    if (!p.empty() && (p[0] == ':' || p[0] == '*')) out += params.at(next++).second;
    else out += p;
  }
  return out;
}

std::string body_of(const http::Response& r) { return r.body(); }

// The extractors of one and two path parameters over the matched parameters.
void check_extractors(const http::Router::Match& m) {
  http::RequestContext c;
  c.params = m.params;
  std::vector<std::string> decoded;
  std::optional<std::string> bad_name;
  for (const auto& [name, raw] : m.params) {
    std::string d = http::detail::decode_path_param(raw);
    if (!bad_name && !fuzz::utf8_valid(d)) bad_name = std::string(name);
    decoded.push_back(std::move(d));
  }
  const std::string utf8_refusal = bad_name ? "Invalid URL: Invalid UTF-8 in `" + *bad_name + "`" : "";

  auto s = http::Extractor<http::Path<std::string>>::extract(c);
  if (bad_name) {
    FUZZ_REQUIRE(!s && body_of(s.error()) == utf8_refusal, "invalid UTF-8 in the path is refused",
                 s ? shown(s->value) : body_of(s.error()));
    FUZZ_REQUIRE(s.error().result() == http::Status::bad_request, "a refused path answers 400", "");
  } else {
    FUZZ_REQUIRE(s.has_value(), "a path in UTF-8 is accepted as text", body_of(s.error()));
    FUZZ_REQUIRE(s->value == (decoded.empty() ? std::string() : decoded[0]), "the text is the decoded segment",
                 shown(s->value));
  }

  auto i = http::Extractor<http::Path<std::int64_t>>::extract(c);
  if (bad_name) {
    FUZZ_REQUIRE(!i && body_of(i.error()) == utf8_refusal, "invalid UTF-8 is refused before the integer", "");
  } else {
    const std::string& d = decoded.empty() ? std::string() : decoded[0];
    std::int64_t want = 0;
    std::string why;
    const bool fits = zenvaro::query_in::parse_integer(d, std::numeric_limits<std::int64_t>::min(),
                                                       std::numeric_limits<std::int64_t>::max(), want, why);
    FUZZ_REQUIRE(i.has_value() == fits, "a path integer is read by the integer rules", shown(d));
    if (fits) FUZZ_REQUIRE(i->value == want, "the path integer has the value read", shown(d));
    else
      FUZZ_REQUIRE(body_of(i.error()) == "Invalid URL: Cannot parse `" + zenvaro::text::quoted(d) + "` to a `i64`",
                   "a path integer that does not fit is refused with its text", body_of(i.error()));
  }

  auto two = http::Extractor<http::Path2<std::int32_t, std::string>>::extract(c);
  if (bad_name) {
    FUZZ_REQUIRE(!two && body_of(two.error()) == utf8_refusal, "invalid UTF-8 is refused for two parameters", "");
  } else {
    decoded.resize(2);
    std::int64_t first = 0;
    std::string why;
    const bool fits = zenvaro::query_in::parse_integer(decoded[0], std::numeric_limits<std::int32_t>::min(),
                                                       std::numeric_limits<std::int32_t>::max(), first, why);
    FUZZ_REQUIRE(two.has_value() == fits, "the first of two parameters is read by the integer rules",
                 shown(decoded[0]));
    if (fits) FUZZ_REQUIRE(two->first == first && two->second == decoded[1], "two parameters keep their values", "");
    else
      FUZZ_REQUIRE(body_of(two.error()) == "Invalid URL: Cannot parse value at index 0 with value `" +
                                                zenvaro::text::quoted(decoded[0]) + "` to a `i32`",
                   "the first of two parameters is refused with its text", body_of(two.error()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::fprintf(stderr, "router_fuzz: %zu patterns\n", table().patterns.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  Table& t = table();

  std::optional<Candidate> best;
  for (const auto& p : t.patterns) {
    auto c = try_pattern(p, path);
    if (c && (!best || c->rank < best->rank)) best = std::move(c);
  }
  const auto m = t.router.match(path);
  FUZZ_REQUIRE(m.has_value() == best.has_value(), "the router matches when some pattern does",
               shown(path) + (best ? " fits " + best->pattern : " fits none"));

  // Decoding: as the plain decoder does, and an encoded value decodes to itself.
  const std::string decoded = zenvaro::url::percent_decode(path);
  FUZZ_REQUIRE(decoded == fuzz::percent_decoded(path, false), "percent_decode agrees with a plain decoder", shown(path));
  FUZZ_REQUIRE(zenvaro::url::percent_decode(fuzz::percent_encoded(path)) == path, "an encoded path decodes to itself",
               shown(path));
  if (!m) return 0;

  FUZZ_REQUIRE(m->route->pattern == best->pattern, "the router picks the same pattern as a plain search",
               shown(path) + ": " + m->route->pattern + " / " + best->pattern);
  std::vector<std::pair<std::string, std::string>> params;
  for (const auto& [name, raw] : m->params) {
    FUZZ_REQUIRE(raw.data() >= path.data() && raw.data() + raw.size() <= path.data() + path.size(),
                 "parameters are parts of the path", shown(path));
    FUZZ_REQUIRE(!raw.empty(), "parameters are never empty", shown(path));
    params.emplace_back(std::string(name), std::string(raw));
  }
  FUZZ_REQUIRE(params == best->params, "the router gives the parameters of the pattern", shown(path));
  FUZZ_REQUIRE(rebuilt(m->route->pattern, params) == path, "the parameters put back give the path",
               shown(path) + " / " + shown(rebuilt(m->route->pattern, params)));
  for (std::size_t k = 0; k < params.size(); ++k) {
    const bool catch_all = !m->route->wildcard.empty() && k + 1 == params.size();
    if (!catch_all) FUZZ_REQUIRE(params[k].second.find('/') == std::string::npos, "a parameter is one segment", shown(path));
  }
  check_extractors(*m);
  return 0;
}

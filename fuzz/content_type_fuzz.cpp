// fuzz-sources: src/http/extract.cpp src/http/multipart.cpp src/http/response.cpp src/http/url.cpp src/http/query_reader.cpp src/json/reader.cpp src/json/writer.cpp src/util/text.cpp
// fuzz-link: -lutf8proc -lfmt
// fuzz-options: -max_len=1024
// The Content-Type header: whether a body is JSON, and the boundary of a multipart
// form, agree with a reference of the media-type grammar (type "/" subtype, then
// `; name=value` with a token or a quoted string, visible ASCII and tabs only), and a
// media type written again in its plain form reads the same.
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/fields.hpp>

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.hpp"
#include "http/extract.hpp"

namespace {

namespace http = zenvaro::http;
namespace bhttp = boost::beast::http;
using fuzz::shown;

// Type, subtype and parameter names are held in lower case, while values keep their case and have
// lost their quotes and backslashes. The vector keeps header order and duplicates, and
// reference_boundary relies on that order.
struct Media {
  std::string type, subtype;
  std::vector<std::pair<std::string, std::string>> params;
};

// The cast matters: a byte of 0x80 or more passed to std::isalnum as a negative int is undefined
// behaviour.
bool tchar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || (c != '\0' && std::string_view("!#$%&'*+-.^_`|~").find(c) !=
                                                                           std::string_view::npos);
}

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// One fault anywhere drops the whole value, even after a good parameter: `multipart/form-data;
// boundary=x; y` gives nullopt, because y has no '='.
std::optional<Media> reference_media(std::string_view v) {
  for (char c : v)
    if (!(c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F)))
      return std::nullopt;
  // The one cursor, moved by both lambdas below, so the order of their calls is the grammar.
  std::size_t i = 0;
  auto ows = [&] {
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
  };
  // Gives an empty view and leaves i in place when no token character stands there, so callers
  // test for empty.
  auto token = [&] {
    std::size_t s = i;
    while (i < v.size() && tchar(v[i])) ++i;
    return v.substr(s, i - s);
  };
  ows();
  Media m;
  auto type = token();
  if (type.empty() || i >= v.size() || v[i] != '/') return std::nullopt;
  ++i;
  auto subtype = token();
  if (subtype.empty()) return std::nullopt;
  m.type = lowered(type);
  m.subtype = lowered(subtype);
  // Each turn reads one parameter. The value may end before a ';' or right after one, so
  // `application/json;` is accepted, but `;;` is not.
  for (;;) {
    ows();
    if (i == v.size()) return m;
    if (v[i] != ';') return std::nullopt;
    ++i;
    ows();
    if (i == v.size()) return m;
    auto name = token();
    // No blanks are skipped around '=', so `boundary =x` is refused.
    if (name.empty() || i >= v.size() || v[i] != '=') return std::nullopt;
    ++i;
    std::string value;
    if (i < v.size() && v[i] == '"') {
      ++i;
      for (;;) {
        if (i >= v.size()) return std::nullopt;
        char c = v[i++];
        if (c == '"') break;
        // An escaped quote does not close the string: `"a\"b"` gives a"b. A backslash that ends
        // the input is kept, and the next turn then refuses the value as unclosed.
        if (c == '\\' && i < v.size()) c = v[i++];
        value += c;
      }
    } else {
      value = token();
      // A bare value must not be empty, while the quoted `""` is accepted as an empty one.
      if (value.empty()) return std::nullopt;
    }
    m.params.emplace_back(lowered(name), std::move(value));
  }
}

bool reference_json(const std::optional<Media>& m) {
  if (!m || m->type != "application") return false;
  // The last '+' decides: `ld+json` is JSON, `a+json+x` is not.
  auto plus = m->subtype.rfind('+');
  return m->subtype == "json" || (plus != std::string::npos && m->subtype.substr(plus + 1) == "json");
}

std::optional<std::string> reference_boundary(const std::optional<Media>& m) {
  if (!m || m->type != "multipart" || m->subtype != "form-data") return std::nullopt;
  // The first boundary wins when the name is repeated, and a quoted empty one is returned as an
  // empty string, not as nullopt.
  for (const auto& [n, v] : m->params)
    if (n == "boundary") return v;
  return std::nullopt;
}

// Quotes every value, so that empty ones and ones with blanks or ';' can be read back by the same
// grammar.
std::string written(const Media& m) {
  std::string out = m.type + "/" + m.subtype;
  for (const auto& [n, v] : m.params) {
    out += "; " + n + "=\"";
    for (char c : v) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

struct Outcome {
  bool json;
  std::optional<std::string> boundary;
  bool operator==(const Outcome&) const = default;
};

// nullopt means that there was nothing to test, which differs from an Outcome with json false and
// no boundary.
std::optional<Outcome> read(std::string_view value) {
  bhttp::fields f;
  try {
    f.set(bhttp::field::content_type, value);
  } catch (const std::exception&) {
    return std::nullopt;  // a value the header block itself refuses
  }
  return Outcome{http::is_json_content_type(f), http::multipart_boundary(f)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  const auto got = read(value);
  if (!got) return 0;
  const auto media = reference_media(value);
  const Outcome want{reference_json(media), reference_boundary(media)};
  FUZZ_REQUIRE(got->json == want.json, "a JSON content type is recognised by the grammar", shown(value));
  FUZZ_REQUIRE(got->boundary == want.boundary, "the multipart boundary is the one of the grammar",
               shown(value) + " -> " + (got->boundary ? shown(*got->boundary) : "none"));
  if (media) {
    const std::string again = written(*media);
    // Compares optionals, so a rewritten value that the header block refuses breaks the property
    // too.
    FUZZ_REQUIRE(read(again) == got, "a media type written again reads the same", shown(value) + " -> " + shown(again));
  }
  return 0;
}

/*
 * Turns the header fields, path parameters and body of a request into values a handler can take,
 * and builds the plain-text refusals for input that does not fit. Content-Type is parsed strictly
 * into a lower-cased type, subtype, suffix and parameters, and both the JSON check and the
 * multipart boundary lookup rest on that one parse, so a malformed header fails either. Path
 * parameters are percent-decoded, then checked for UTF-8, and only then converted to integers.
 * Body bytes are pulled through BodyReader, which a MultipartReader can use as its source.
 */
#include "http/extract.hpp"

#include <boost/beast/http/field.hpp>

#include <cctype>

#include "http/multipart.hpp"
#include "http/url.hpp"

namespace zenvaro::http {

Response refuse_path(std::string_view detail) { return text(Status::bad_request, "Invalid URL: " + std::string(detail)); }

Response refuse_query(std::string_view message) {
  return text(Status::bad_request, "Failed to deserialize query string: " + std::string(message));
}

// Text that is not JSON gets 400; a body that parses but does not fit the target type gets 422.
Response refuse_json(const json_in::ReadError& error) {
  if (error.syntax)
    return text(Status::bad_request, "Failed to parse the request body as JSON: " + error.composed());
  return text(Status::unprocessable_entity,
              "Failed to deserialize the JSON body into the target type: " + error.composed());
}

Response refuse_content_type() {
  return text(Status::unsupported_media_type, "Expected request with `Content-Type: application/json`");
}

Response refuse_body_too_large() {
  return text(Status::payload_too_large, "Failed to buffer the request body: length limit exceeded");
}

Response refuse_body_broken(std::string_view cause) {
  return text(Status::bad_request, "Failed to buffer the request body: " + std::string(cause));
}

Response refuse_multipart() {
  return text(Status::bad_request, "Invalid `boundary` for `multipart/form-data` request");
}

namespace {

// The cast matters: std::isalnum is undefined for negative values, which a plain char may hold for
// bytes from 0x80 up.
bool is_tchar(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-': case '.':
    case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct MediaType {
  std::string type, subtype, suffix;
  std::vector<std::pair<std::string, std::string>> params;  // names lower-cased
};

// type "/" subtype *( OWS ";" OWS name "=" ( token / quoted-string ) )
std::optional<MediaType> parse_media_type(std::string_view v) {
  // Header values: visible ASCII and tabs only.
  for (char c : v) {
    auto u = static_cast<unsigned char>(c);
    if (!(u == '\t' || (u >= 0x20 && u < 0x7F))) return std::nullopt;
  }
  auto skip_ows = [&] {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  };
  // Takes the longest run of token characters off the front of `v`, possibly none. The result
  // points into the header's own storage, so it stays valid while `v` moves on.
  auto token = [&]() -> std::string_view {
    std::size_t n = 0;
    while (n < v.size() && is_tchar(v[n])) ++n;
    auto t = v.substr(0, n);
    v.remove_prefix(n);
    return t;
  };
  skip_ows();
  MediaType m;
  auto type = token();
  if (type.empty() || v.empty() || v.front() != '/') return std::nullopt;
  v.remove_prefix(1);
  auto subtype = token();
  if (subtype.empty()) return std::nullopt;
  m.type = lower(type);
  m.subtype = lower(subtype);
  // The last plus counts: "application/problem+json" has the subtype "problem+json" and the suffix
  // "json".
  if (auto plus = m.subtype.rfind('+'); plus != std::string::npos) m.suffix = m.subtype.substr(plus + 1);
  for (;;) {
    skip_ows();
    if (v.empty()) break;
    if (v.front() != ';') return std::nullopt;
    v.remove_prefix(1);
    skip_ows();
    // A semicolon with nothing after it is accepted.
    if (v.empty()) break;
    auto name = token();
    if (name.empty() || v.empty() || v.front() != '=') return std::nullopt;
    v.remove_prefix(1);
    std::string value;
    if (!v.empty() && v.front() == '"') {
      v.remove_prefix(1);
      bool closed = false;
      while (!v.empty()) {
        char c = v.front();
        v.remove_prefix(1);
        if (c == '"') {
          closed = true;
          break;
        }
        // A backslash makes the next character literal, so a quote after it does not close the
        // value: "a\"b" in quotes yields a"b.
        if (c == '\\' && !v.empty()) {
          value += v.front();
          v.remove_prefix(1);
          continue;
        }
        value += c;
      }
      if (!closed) return std::nullopt;
    } else {
      // An unquoted value ends at the first non-token character: `boundary=a/b` reads "a", then
      // fails on the slash because no semicolon follows.
      auto t = token();
      if (t.empty()) return std::nullopt;
      value = std::string(t);
    }
    // The value keeps its case, since a multipart boundary is compared byte for byte.
    m.params.emplace_back(lower(name), std::move(value));
  }
  return m;
}

std::optional<MediaType> content_type_of(const bhttp::fields& headers) {
  auto it = headers.find(bhttp::field::content_type);
  if (it == headers.end()) return std::nullopt;
  return parse_media_type(it->value());
}

template <class T>
bool parse_path_integer(const std::string& s, T& out) {
  std::int64_t v = 0;
  std::string message;
  // The limits of T go into the parse, so the narrowing cast below is meant to see only values
  // that fit.
  if (!query_in::parse_integer(s, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v, message))
    return false;
  out = static_cast<T>(v);
  return true;
}

}  // namespace

bool is_json_content_type(const bhttp::fields& headers) {
  auto m = content_type_of(headers);
  return m && m->type == "application" && (m->subtype == "json" || m->suffix == "json");
}

std::optional<std::string> multipart_boundary(const bhttp::fields& headers) {
  auto m = content_type_of(headers);
  if (!m || m->type != "multipart" || m->subtype != "form-data") return std::nullopt;
  // The first boundary wins when several are given. A quoted empty one is returned as an empty
  // string, which MultipartReader turns into a failed state.
  for (auto& [name, value] : m->params)
    if (name == "boundary") return value;
  return std::nullopt;
}

bool convert_path_value(const std::string& decoded, std::int32_t& out) { return parse_path_integer(decoded, out); }
bool convert_path_value(const std::string& decoded, std::int64_t& out) { return parse_path_integer(decoded, out); }

// The pointer only selects the overload by type; callers pass null, so it must not be
// dereferenced.
std::string_view path_type_word(const std::string*) { return "a string"; }
std::string_view path_type_word(const std::int32_t*) { return "i32"; }
std::string_view path_type_word(const std::int64_t*) { return "i64"; }

std::optional<std::string> Peer::ip() const {
  if (!endpoint) return std::nullopt;
  return endpoint->address().to_string();
}

namespace detail {

std::string decode_path_param(std::string_view raw) { return url::percent_decode(raw); }

// Fills `decoded` in the order of the matched parameters, which Path2 relies on for its indexes.
// On a refusal it holds just the values before the bad one.
std::optional<Response> check_path_utf8(const RequestContext& c, std::vector<std::string>& decoded) {
  decoded.clear();
  for (const auto& [name, raw] : c.params) {
    std::string d = decode_path_param(raw);
    if (!text::is_valid_utf8(d)) return refuse_path("Invalid UTF-8 in `" + std::string(name) + "`");
    decoded.push_back(std::move(d));
  }
  return std::nullopt;
}

}  // namespace detail

std::expected<std::size_t, std::string> BodyReader::read(char* out, std::size_t n) {
  // A reader without a source acts as an empty body.
  if (!pull_) return 0;
  return pull_(out, n);
}

std::expected<void, std::string> BodyReader::read_all(std::string& out) {
  std::vector<char> chunk(64 * 1024);
  for (;;) {
    auto got = read(chunk.data(), chunk.size());
    if (!got) return std::unexpected(std::move(got.error()));
    // Only a count of zero ends the loop; a short read does not. After an error, `out` keeps what
    // was appended before it.
    if (*got == 0) return {};
    out.append(chunk.data(), *got);
  }
}

// The lambda holds a pointer to `form.body`, so `form` must stay in place and outlive the reader.
// The error text is dropped: -1 is all that MultipartReader sees, and it treats that as a fault.
MultipartReader::MultipartReader(Multipart& form)
    : MultipartReader(form.boundary, [body = &form.body](char* out, std::size_t n) -> std::ptrdiff_t {
        auto got = body->read(out, n);
        return got ? static_cast<std::ptrdiff_t>(*got) : -1;
      }) {}

std::expected<AnyJson, Response> Extractor<AnyJson>::extract(RequestContext& c) {
  AnyJson a;
  json_in::ReadError e;
  if (!json_in::read_any_body(c.body, a.value, e)) return std::unexpected(refuse_json(e));
  return a;
}

}  // namespace zenvaro::http

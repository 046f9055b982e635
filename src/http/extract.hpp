// Extractors: a handler's parameters say what it takes from the request, and the
// request is refused with a plain-text answer before the handler runs when an input
// does not fit.
//
//   Response login_handler(db::Pool pool, Peer peer, Json<LoginRequest> body);
//   router.route("/api/auth/login").post(make_handler(&login_handler));
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/fields.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "json/reader.hpp"
#include "http/query_reader.hpp"
#include "http/response.hpp"
#include "http/router.hpp"
#include "util/text.hpp"

namespace zenvaro::http {

inline constexpr std::size_t kBodyLimit = 52'428'800;

// Refusal texts of the request layer.
Response refuse_path(std::string_view detail);          // 400 "Invalid URL: {}"
Response refuse_query(std::string_view message);        // 400 "Failed to deserialize query string: {}"
Response refuse_json(const json_in::ReadError& error);  // 400 or 422 with the composed message
Response refuse_content_type();                         // 415
Response refuse_body_too_large();                       // 413
Response refuse_body_broken(std::string_view cause);    // 400
Response refuse_multipart();                            // 400

// Content types.
bool is_json_content_type(const bhttp::fields& headers);
std::optional<std::string> multipart_boundary(const bhttp::fields& headers);

// Path segments, once percent-decoded and checked for UTF-8: an optional sign and
// decimal digits within the width for integers, anything for text.
inline bool convert_path_value(const std::string& decoded, std::string& out) {
  out = decoded;
  return true;
}
bool convert_path_value(const std::string& decoded, std::int32_t& out);
bool convert_path_value(const std::string& decoded, std::int64_t& out);
std::string_view path_type_word(const std::string*);
std::string_view path_type_word(const std::int32_t*);
std::string_view path_type_word(const std::int64_t*);

// Extracted inputs ---------------------------------------------------------------

// The connection's peer address.
struct Peer {
  std::optional<boost::asio::ip::tcp::endpoint> endpoint;
  // The IP part in its usual text form.
  std::optional<std::string> ip() const;
};

struct Headers {
  const bhttp::fields* fields = nullptr;
  const bhttp::fields& operator*() const { return *fields; }
};

// One path parameter.
template <class T>
struct Path {
  T value;
};
// Two path parameters; failures name the parameter's index.
template <class A, class B>
struct Path2 {
  A first;
  B second;
};

template <class T>
struct Query {
  T value;
};

template <class T>
struct Json {
  T value;
};

// Any JSON value (nested at most 127 deep).
struct AnyJson {
  nlohmann::json value;
};

// The body of a request, pulled from the connection by the handler when it wants it.
class BodyReader {
 public:
  BodyReader() = default;
  explicit BodyReader(std::function<std::expected<std::size_t, std::string>(char*, std::size_t)> pull)
      : pull_(std::move(pull)) {}

  // `n` more bytes, fewer only at the end of the body (0 there). Fails on a broken transfer, and with
  // "length limit exceeded" once the body passes 52,428,800 bytes.
  std::expected<std::size_t, std::string> read(char* out, std::size_t n);
  // The rest of the body, appended to `out`.
  std::expected<void, std::string> read_all(std::string& out);

 private:
  std::function<std::expected<std::size_t, std::string>(char*, std::size_t)> pull_;
};

// A multipart/form-data request: its boundary, and its body for the handler to read
// after its own checks (nothing of it has been read when the handler starts).
struct Multipart {
  std::string boundary;
  BodyReader body;
};

template <class T>
struct Extractor;

// An extractor that declares `static constexpr bool last = true` (the session guard)
// runs after every other one, wherever it stands among the handler's parameters, and
// never before the body is read.
template <class E>
inline constexpr bool runs_last = requires { requires E::last; };

namespace detail {

std::string decode_path_param(std::string_view raw);
// UTF-8 check of every matched parameter, in order.
std::optional<Response> check_path_utf8(const RequestContext& c, std::vector<std::string>& decoded);

template <class T>
std::expected<T, Response> one_path_value(const std::string& decoded) {
  T v{};
  if (!convert_path_value(decoded, v))
    return std::unexpected(refuse_path("Cannot parse `" + text::quoted(decoded) + "` to a `" +
                                       std::string(path_type_word(static_cast<const T*>(nullptr))) + "`"));
  return v;
}

}  // namespace detail

template <>
struct Extractor<db::Pool> {
  static constexpr BodyKind body = BodyKind::None;
  static std::expected<db::Pool, Response> extract(RequestContext& c) { return c.state->pool; }
};

template <>
struct Extractor<Peer> {
  static constexpr BodyKind body = BodyKind::None;
  static std::expected<Peer, Response> extract(RequestContext& c) { return Peer{c.peer}; }
};

template <>
struct Extractor<Headers> {
  static constexpr BodyKind body = BodyKind::None;
  static std::expected<Headers, Response> extract(RequestContext& c) { return Headers{c.headers}; }
};

template <class T>
struct Extractor<Path<T>> {
  static constexpr BodyKind body = BodyKind::None;
  static std::expected<Path<T>, Response> extract(RequestContext& c) {
    std::vector<std::string> decoded;
    if (auto r = detail::check_path_utf8(c, decoded)) return std::unexpected(std::move(*r));
    auto v = detail::one_path_value<T>(decoded.empty() ? std::string() : decoded.front());
    if (!v) return std::unexpected(std::move(v.error()));
    return Path<T>{std::move(*v)};
  }
};

template <class A, class B>
struct Extractor<Path2<A, B>> {
  static constexpr BodyKind body = BodyKind::None;
  static std::expected<Path2<A, B>, Response> extract(RequestContext& c) {
    std::vector<std::string> decoded;
    if (auto r = detail::check_path_utf8(c, decoded)) return std::unexpected(std::move(*r));
    decoded.resize(2);
    Path2<A, B> out{};
    if (auto r = at_index(0, decoded[0], out.first)) return std::unexpected(std::move(*r));
    if (auto r = at_index(1, decoded[1], out.second)) return std::unexpected(std::move(*r));
    return out;
  }
  template <class T>
  static std::optional<Response> at_index(int index, const std::string& v, T& out) {
    if (convert_path_value(v, out)) return std::nullopt;
    return refuse_path("Cannot parse value at index " + std::to_string(index) + " with value `" +
                       text::quoted(v) + "` to a `" + std::string(path_type_word(static_cast<const T*>(nullptr))) +
                       "`");
  }
};

template <class T>
struct Extractor<Query<T>> {
  static constexpr BodyKind body = BodyKind::None;
  static std::expected<Query<T>, Response> extract(RequestContext& c) {
    Query<T> q{};
    std::string message;
    if (!query_in::read_query(c.query, q.value, message)) return std::unexpected(refuse_query(message));
    return q;
  }
};

template <class T>
struct Extractor<Json<T>> {
  static constexpr BodyKind body = BodyKind::Json;
  static std::optional<Response> check(RequestContext& c) {
    if (!is_json_content_type(*c.headers)) return refuse_content_type();
    return std::nullopt;
  }
  static std::expected<Json<T>, Response> extract(RequestContext& c) {
    Json<T> j{};
    json_in::ReadError e;
    if (!json_in::read_body(c.body, j.value, e)) return std::unexpected(refuse_json(e));
    return j;
  }
};

template <>
struct Extractor<AnyJson> {
  static constexpr BodyKind body = BodyKind::Json;
  static std::optional<Response> check(RequestContext& c) {
    if (!is_json_content_type(*c.headers)) return refuse_content_type();
    return std::nullopt;
  }
  static std::expected<AnyJson, Response> extract(RequestContext& c);
};

template <>
struct Extractor<Multipart> {
  static constexpr BodyKind body = BodyKind::Stream;
  static std::optional<Response> check(RequestContext& c) {
    if (!multipart_boundary(*c.headers)) return refuse_multipart();
    return std::nullopt;
  }
  static std::expected<Multipart, Response> extract(RequestContext& c) {
    return Multipart{multipart_boundary(*c.headers).value_or(""), BodyReader(c.read_body)};
  }
};

// `waits`: the handler uses the database and runs as a coroutine; without it, it runs
// on the I/O thread as it is.
template <class... Args>
Handler make_handler(Response (*fn)(Args...), bool waits = true) {
  using Tuple = std::tuple<std::optional<std::decay_t<Args>>...>;
  constexpr BodyKind kinds[] = {Extractor<std::decay_t<Args>>::body..., BodyKind::None};
  constexpr int body_args = ((Extractor<std::decay_t<Args>>::body != BodyKind::None ? 1 : 0) + ... + 0);
  static_assert(body_args <= 1, "a handler reads at most one body");
  Handler h;
  h.lane = waits ? Lane::Fiber : Lane::Io;
  for (BodyKind k : kinds)
    if (k != BodyKind::None) {
      h.body = k;
      break;
    }
  // Reading a body as it goes waits on the connection: never on an I/O thread.
  if (h.body == BodyKind::Stream) h.lane = Lane::Blocking;
  h.before_body = [](RequestContext& c) -> std::optional<Response> {
    std::optional<Response> refusal;
    (
        [&] {
          using E = Extractor<std::decay_t<Args>>;
          if (refusal) return;
          if constexpr (runs_last<E>) {
            return;
          } else if constexpr (E::body == BodyKind::None) {
            auto r = E::extract(c);
            if (!r) refusal = std::move(r.error());
          } else {
            refusal = E::check(c);
          }
        }(),
        ...);
    return refusal;
  };
  h.invoke = [fn](RequestContext& c) -> Response {
    Tuple values;
    std::optional<Response> refusal;
    auto pass = [&]<bool Last, std::size_t... I>(std::bool_constant<Last>, std::index_sequence<I...>) {
      (
          [&] {
            using A = std::decay_t<std::tuple_element_t<I, std::tuple<Args...>>>;
            if constexpr (runs_last<Extractor<A>> == Last) {
              if (refusal) return;
              auto r = Extractor<A>::extract(c);
              if (!r) refusal = std::move(r.error());
              else std::get<I>(values).emplace(std::move(*r));
            }
          }(),
          ...);
    };
    pass(std::false_type{}, std::index_sequence_for<Args...>{});
    pass(std::true_type{}, std::index_sequence_for<Args...>{});
    if (refusal) return std::move(*refusal);
    return std::apply([&](auto&... v) { return fn(std::move(*v)...); }, values);
  };
  return h;
}

// The same on the given lane; a handler that reads its body as it goes stays on the
// blocking lane.
template <class... Args>
Handler make_handler(Response (*fn)(Args...), Lane lane) {
  Handler h = make_handler(fn);
  if (h.body != BodyKind::Stream) h.lane = lane;
  return h;
}

}  // namespace zenvaro::http

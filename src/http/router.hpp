// The route table: path patterns with one handler per method.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/verb.hpp>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/database.hpp"
#include "http/response.hpp"

namespace zenvaro::http {

// What handlers share: the database pool and nothing else.
struct AppState {
  db::Pool pool;
};

// One request as the extractors see it.
struct RequestContext {
  bhttp::verb method = bhttp::verb::unknown;
  const bhttp::fields* headers = nullptr;
  std::string_view path;   // as sent, before '?'
  std::string_view query;  // after '?', empty when there is none
  std::optional<boost::asio::ip::tcp::endpoint> peer;
  // Matched parameters, names and raw (still percent-encoded) segments, in path order.
  std::vector<std::pair<std::string_view, std::string_view>> params;
  std::string body;
  const AppState* state = nullptr;
  // For handlers that read the body themselves (BodyKind::Stream): the next `n` bytes of
  // it into `out`, fewer only at its end. Blocks the calling thread while the connection reads.
  std::function<std::expected<std::size_t, std::string>(char* out, std::size_t n)> read_body;
};

// None: no body is read. Json: read whole before the handler. Stream: read by the
// handler as it goes, after its own checks.
enum class BodyKind : std::uint8_t { None, Json, Stream };

// Where a handler runs: on the I/O thread (it never waits); as a coroutine on the I/O
// thread (the database: a call that waits suspends it, and the thread serves others
// meanwhile); on the blocking lane (files, a body read as it goes); or on the hashing
// lane (it hashes or checks a password), whose threads and queue are its own, so that a
// crowd of logins waits there alone.
enum class Lane : std::uint8_t { Io, Fiber, Blocking, Hash };

// A handler with its extractors. `before_body` runs the extractors that precede the
// body (path, query, content type) on the I/O thread; `invoke` runs them all and the
// handler itself, on its lane.
struct Handler {
  BodyKind body = BodyKind::None;
  Lane lane = Lane::Fiber;
  std::function<std::optional<Response>(RequestContext&)> before_body;
  std::function<Response(RequestContext&)> invoke;
};

struct Route {
  std::string pattern;
  std::vector<std::pair<bhttp::verb, Handler>> methods;
  std::string allow;     // "GET,HEAD,POST"
  bool uploads = false;  // answered by the stored-uploads file service
  std::string wildcard;  // name of a trailing catch-all parameter

  // HEAD falls back to GET.
  const Handler* find(bhttp::verb method) const;
};

class Router {
 public:
  class RouteRef {
   public:
    RouteRef& get(Handler h) { return add(bhttp::verb::get, std::move(h)); }
    RouteRef& post(Handler h) { return add(bhttp::verb::post, std::move(h)); }
    RouteRef& put(Handler h) { return add(bhttp::verb::put, std::move(h)); }
    RouteRef& del(Handler h) { return add(bhttp::verb::delete_, std::move(h)); }
    RouteRef& add(bhttp::verb method, Handler h);

   private:
    friend class Router;
    RouteRef(Router* r, std::size_t i) : router_(r), index_(i) {}
    Router* router_;
    std::size_t index_;
  };

  Router();
  ~Router();
  Router(Router&&) noexcept;
  Router& operator=(Router&&) noexcept;

  // Registers (or extends) the route of a pattern: literal segments, ":name" for one
  // segment, "*name" as the last segment for the rest of the path. A clash between
  // two patterns throws std::logic_error.
  RouteRef route(std::string_view pattern);
  // A route answered by the stored-uploads service for every method.
  void uploads(std::string_view pattern);

  struct Match {
    const Route* route = nullptr;
    std::vector<std::pair<std::string_view, std::string_view>> params;
  };
  // Literal segments take precedence over parameters; no trailing-slash repair.
  std::optional<Match> match(std::string_view path) const;

  const std::vector<std::unique_ptr<Route>>& routes() const { return routes_; }

 private:
  struct Node;
  bool walk(const Node* node, const std::vector<std::string_view>& segs, std::size_t k, std::string_view path,
            Match& m) const;
  std::vector<std::unique_ptr<Route>> routes_;
  std::unique_ptr<Node> root_;
};

}  // namespace zenvaro::http

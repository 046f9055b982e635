#include "http/server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/http.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "db/fiber.hpp"
#include "http/extract.hpp"
#include "http/static_files.hpp"
#include "log/log.hpp"

namespace zenvaro::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
constexpr std::uint32_t kHeaderLimit = 64 * 1024;
constexpr std::uint64_t kDrainLimit = 1024 * 1024;  // unread bodies up to this are skipped
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kMaxConnections = 16384;  // with no limit set and a large file limit

using Clock = std::chrono::steady_clock;

constexpr std::string_view kVary = "origin, access-control-request-method, access-control-request-headers";

// The one timer of a connection, which enforces whichever deadline the connection is
// under. Setting a deadline is a store: the timer is not re-armed for it. It wakes
// at the latest `tick` after it was armed, `tick` being the shortest of the timeouts, and
// then re-arms for the deadline or, once that has passed, closes the socket. A deadline
// set at time t lies at t + d with d >= tick, and the pending wake comes no later than
// (its arming, <= t) + tick, so every deadline is kept on time. All of it runs on the
// connection's own thread; the pending wait shares ownership, so that the connection
// may end while it is pending.
class Watchdog {
 public:
  Watchdog(tcp::socket& sock, Clock::duration tick) : sock_(sock), timer_(sock.get_executor()), tick_(tick) {}

  static void start(const std::shared_ptr<Watchdog>& self) { self->arm(self, Clock::now()); }
  // The connection ends: the socket is not touched again.
  void stop() {
    stopped_ = true;
    timer_.cancel();
  }

  void expire_after(Clock::duration d) { deadline_ = Clock::now() + d; }
  void clear() { deadline_ = Clock::time_point::max(); }
  // A deadline passed and the socket was closed.
  bool fired() const { return fired_; }

 private:
  void arm(std::shared_ptr<Watchdog> self, Clock::time_point now) {
    timer_.expires_at(std::min(deadline_, now + tick_));
    timer_.async_wait([self = std::move(self)](const error_code&) mutable { self->wake(std::move(self)); });
  }
  void wake(std::shared_ptr<Watchdog> self) {
    if (stopped_) return;
    const auto now = Clock::now();
    if (now < deadline_) return arm(std::move(self), now);
    fired_ = true;
    error_code ec;
    sock_.close(ec);  // whatever the connection awaits ends with an error
  }

  tcp::socket& sock_;
  asio::steady_timer timer_;
  const Clock::duration tick_;
  Clock::time_point deadline_ = Clock::time_point::max();
  bool stopped_ = false;
  bool fired_ = false;
};

// Open connections at most, unless configured: the file limit less a quarter (at least
// 256 kept back for the database, static files and the rest), up to kMaxConnections.
std::size_t connection_limit(std::size_t configured) {
  if (configured != 0) return configured;
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return kMaxConnections;
  const auto files = static_cast<std::size_t>(rl.rlim_cur);
  const std::size_t reserve = std::max<std::size_t>(256, files / 4);
  const std::size_t limit = files > 2 * reserve ? files - reserve : files / 2;
  return std::clamp<std::size_t>(limit, 1, kMaxConnections);
}

// The path and the query of a request target. An absolute-form target
// ("http://host/health?x", RFC 9112 3.2.2) is taken by its path and query; its host
// replaces the Host header, which nothing here reads.
std::pair<std::string_view, std::string_view> split_target(std::string_view target) {
  if (!target.empty() && target.front() != '/') {
    auto scheme_end = target.find("://");
    auto scheme = target.substr(0, scheme_end);
    if (scheme_end != std::string_view::npos && (beast::iequals(scheme, "http") || beast::iequals(scheme, "https"))) {
      target.remove_prefix(scheme_end + 3);
      auto path_start = target.find_first_of("/?");
      target.remove_prefix(path_start == std::string_view::npos ? target.size() : path_start);
      if (target.empty() || target.front() == '?') {
        // An empty path is "/"; the query (if any) stays.
        return {std::string_view("/"), target.empty() ? target : target.substr(1)};
      }
    }
  }
  std::string_view path = target;
  std::string_view query;
  if (auto q = path.find('?'); q != std::string_view::npos) {
    query = path.substr(q + 1);
    path = path.substr(0, q);
  }
  return {path, query};
}

// A body that drops what it is given.
struct discard_body {
  struct value_type {};
  struct reader {
    template <bool isRequest, class Fields>
    reader(bhttp::header<isRequest, Fields>&, value_type&) {}
    void init(const boost::optional<std::uint64_t>&, error_code& ec) { ec = {}; }
    template <class Buffers>
    std::size_t put(const Buffers& b, error_code& ec) {
      ec = {};
      return asio::buffer_size(b);
    }
    void finish(error_code& ec) { ec = {}; }
  };
};

void add_cors(bhttp::fields& f) {
  f.set(bhttp::field::access_control_allow_origin, "*");
  f.set(bhttp::field::vary, kVary);
}

Response preflight(const Route* route) {
  Response r = empty(Status::ok);
  r.set(bhttp::field::access_control_allow_methods, "*");
  r.set(bhttp::field::access_control_allow_headers, "*");
  if (route && !route->allow.empty()) r.set(bhttp::field::allow, route->allow);
  return r;
}

Response method_not_allowed(std::string_view allow) {
  Response r = empty(Status::method_not_allowed);
  r.set(bhttp::field::allow, allow);
  return r;
}

// The hashing lane is full: try again shortly.
Response refuse_busy() {
  Response r = gagal(Status::service_unavailable, "Server sedang sibuk, silakan coba lagi sebentar");
  r.set(bhttp::field::retry_after, "5");
  return r;
}

bool is_disconnect(const error_code& ec) {
  return ec == asio::error::eof || ec == asio::error::connection_reset || ec == asio::error::broken_pipe ||
         ec == asio::error::operation_aborted || ec == bhttp::error::partial_message;
}

std::string_view error_kind(int code) {
  switch (code) {
    case EADDRINUSE: return "AddrInUse";
    case EADDRNOTAVAIL: return "AddrNotAvailable";
    case EACCES: case EPERM: return "PermissionDenied";
    case EINVAL: return "InvalidInput";
    default: return "Other";
  }
}

// Request tracing: a span per request, debug events at start and end, an error
// event for server errors.
class Trace {
 public:
  Trace(const bhttp::request_header<>& req) : t0_(std::chrono::steady_clock::now()) {
    debug_ = log::enabled(log::kTargetTrace, log::Level::Debug);
    error_ = log::enabled(log::kTargetTrace, log::Level::Error);
    if (debug_ || error_) {
      span_ = fmt::format("request{{method={} uri={} version=HTTP/{}.{}}}", std::string_view(req.method_string()),
                          std::string_view(req.target()), req.version() / 10, req.version() % 10);
    }
    if (debug_) {
      log::SpanGuard g(span_);
      log::write(log::Level::Debug, log::kTargetTrace, "started processing request");
    }
  }
  void finish(unsigned status) {
    if (!debug_ && !(error_ && status >= 500)) return;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0_).count();
    log::SpanGuard g(span_);
    if (debug_)
      log::write(log::Level::Debug, log::kTargetTrace,
                 fmt::format("finished processing request latency={} ms status={}", ms, status));
    if (error_ && status >= 500)
      log::write(log::Level::Error, log::kTargetTrace,
                 fmt::format("response failed classification=Status code: {} {} latency={} ms", status,
                             std::string_view(bhttp::obsolete_reason(static_cast<Status>(status))), ms));
  }
  const std::string& span() const { return span_; }

 private:
  std::chrono::steady_clock::time_point t0_;
  bool debug_ = false;
  bool error_ = false;
  std::string span_;
};

// A handler that throws answers 500 instead of ending the process.
Response invoke_guarded(const Handler& handler, RequestContext& ctx) {
  try {
    return handler.invoke(ctx);
  } catch (const boost::context::detail::forced_unwind&) {
    throw;  // a coroutine torn down: its stack must unwind to the end
  } catch (const std::exception& e) {
    log::error(log::kTargetHttp, "handler failed: {}", e.what());
  } catch (...) {
    log::error(log::kTargetHttp, "handler failed");
  }
  return empty(Status::internal_server_error);
}

// Runs one I/O thread. Log lines written by its handlers are gathered and written
// after each batch of ready work, before the thread waits again.
void serve_context(asio::io_context& ctx) {
  log::buffer_thread(true);
  for (;;) {
    if (ctx.run_one() == 0) break;
    for (int i = 0; i < 64 && ctx.poll_one() != 0; ++i) {
    }
    log::flush_thread();
  }
  log::buffer_thread(false);
}

struct Exchange;

// A body that the handler pulls as it goes. The handler runs on the blocking pool and
// waits while the connection's own thread reads; the connection is idle meanwhile.
struct BodyStream {
  Exchange* x = nullptr;
  std::optional<bhttp::request_parser<bhttp::buffer_body>> parser;
  std::uint64_t taken = 0;
  bool failed = false;

  using Result = std::expected<std::size_t, std::string>;

  // The handler stopped before the end, or reading broke: the connection cannot go on.
  bool unfinished() const { return failed || (parser && !parser->is_done()); }

  asio::awaitable<void> pull(char* out, std::size_t n, std::promise<Result>* done);
  asio::awaitable<Result> pull_some(char* out, std::size_t n);
};

// One request and its answer on a connection: what the head says, and the parsers that
// take the head's message on to read the body.
struct Exchange {
  Exchange(tcp::socket& s, Watchdog& w, beast::flat_buffer& b, bhttp::request_parser<bhttp::empty_body>& h,
           const ServerConfig& c)
      : sock(s),
        watch(w),
        buf(b),
        hp(h),
        config(c),
        method(h.get().method()),
        head(method == bhttp::verb::head),
        version(h.get().version()),
        keep(h.get().keep_alive()),
        expects_continue(beast::iequals(h.get()[bhttp::field::expect], "100-continue")) {
    stream.x = this;
  }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  tcp::socket& sock;
  Watchdog& watch;
  beast::flat_buffer& buf;
  bhttp::request_parser<bhttp::empty_body>& hp;
  const ServerConfig& config;
  const bhttp::verb method;
  const bool head;
  const unsigned version;
  bool keep;  // the connection goes on after the answer
  const bool expects_continue;
  bool parser_moved = false;  // the head's message went on to a body parser
  std::optional<bhttp::request_parser<bhttp::string_body>> whole;  // a JSON body
  std::optional<bhttp::request_header<>> header_copy;            // the head of a streamed body
  BodyStream stream;

  // The interim answer that asks the peer for its body.
  asio::awaitable<error_code> send_continue() {
    bhttp::response<bhttp::empty_body> cont{Status::continue_, version};
    watch.expire_after(config.send_timeout);
    auto [ec, n] = co_await bhttp::async_write(sock, cont, use_tuple);
    co_return ec;
  }

  // Reads a JSON body whole, up to kBodyLimit, into ctx.body. A body too large or broken
  // leaves its refusal in `res` and ends the connection after the answer. False when the
  // 100 could not be sent: nothing can be answered then.
  asio::awaitable<bool> read_body(RequestContext& ctx, std::optional<Response>& res) {
    if (hp.is_done()) co_return true;
    if (auto cl = hp.content_length(); cl && *cl > kBodyLimit) {
      // Refused on the declared length: nothing of the body is read (skip_body reads
      // none of a length this size) and the connection ends after the answer.
      res = refuse_body_too_large();
      keep = false;
      co_return true;
    }
    if (expects_continue) {
      const error_code ec = co_await send_continue();
      if (ec) co_return false;
    }
    whole.emplace(std::move(hp));
    parser_moved = true;
    whole->body_limit(kBodyLimit);
    error_code ec;
    while (!whole->is_done()) {  // a body that stalls for body_timeout ends the connection
      watch.expire_after(config.body_timeout);
      auto [rec, n] = co_await bhttp::async_read_some(sock, buf, *whole, use_tuple);
      if (rec) {
        ec = rec;
        break;
      }
    }
    watch.clear();
    ctx.headers = &whole->get();
    if (ec == bhttp::error::body_limit) {
      res = refuse_body_too_large();
      keep = false;
    } else if (ec) {
      res = refuse_body_broken(ec.message());
      keep = false;
    } else {
      ctx.body = std::move(whole->get().body());
    }
    co_return true;
  }

  // Lets the handler pull the body as it goes (ctx.read_body, from its own thread).
  void stream_body(RequestContext& ctx) {
    // Reading the body moves the parser that holds the header: the handler keeps a copy.
    header_copy.emplace(hp.get());
    ctx.headers = &*header_copy;
    BodyStream* bs = &stream;
    ctx.read_body = [bs](char* out, std::size_t n) {
      std::promise<BodyStream::Result> done;
      auto result = done.get_future();
      asio::co_spawn(bs->x->sock.get_executor(), bs->pull(out, n, &done), asio::detached);
      return result.get();
    };
  }

  // Before the answer: a body the handler stopped reading ends the connection; one that
  // nobody read is skipped, up to kDrainLimit, or ends the connection.
  asio::awaitable<void> skip_body() {
    if (stream.unfinished()) keep = false;
    if (parser_moved || hp.is_done()) co_return;
    if (expects_continue) {  // no 100 was sent: the peer need not send the body
      keep = false;
      co_return;
    }
    if (auto cl = hp.content_length(); cl && *cl > kDrainLimit) {  // not read at all
      keep = false;
      co_return;
    }
    bhttp::request_parser<discard_body> dp(std::move(hp));
    parser_moved = true;
    dp.body_limit(kDrainLimit);  // for a chunked body, as it comes
    while (!dp.is_done()) {
      watch.expire_after(config.body_timeout);
      auto [ec, n] = co_await bhttp::async_read_some(sock, buf, dp, use_tuple);
      if (ec) {
        keep = false;
        break;
      }
    }
    watch.clear();
  }
};

asio::awaitable<void> BodyStream::pull(char* out, std::size_t n, std::promise<Result>* done) {
  Result r = co_await pull_some(out, n);
  x->watch.clear();  // the handler works on what it got
  done->set_value(std::move(r));
}

asio::awaitable<BodyStream::Result> BodyStream::pull_some(char* out, std::size_t n) {
  if (failed) co_return std::unexpected(std::string("the body could not be read"));
  if (!parser) {
    if (x->hp.is_done()) co_return 0;
    if (x->expects_continue) {
      const error_code ec = co_await x->send_continue();
      if (ec) {
        failed = true;
        co_return std::unexpected(ec.message());
      }
    }
    parser.emplace(std::move(x->hp));
    x->parser_moved = true;
    parser->body_limit(boost::none);  // counted here, as far as the handler reads
  }
  // Fills `out` (or reaches the end of the body) before the handler wakes up again.
  std::size_t filled = 0;
  while (filled < n && !parser->is_done()) {
    auto& body = parser->get().body();
    body.data = out + filled;
    body.size = n - filled;
    x->watch.expire_after(x->config.body_timeout);
    auto [ec, got] = co_await bhttp::async_read_some(x->sock, x->buf, *parser, use_tuple);
    if (ec == bhttp::error::need_buffer) ec = {};
    const std::size_t produced = (n - filled) - body.size;
    if (ec) {
      failed = true;
      co_return std::unexpected(ec.message());
    }
    filled += produced;
    taken += produced;
    if (taken > kBodyLimit) {
      failed = true;
      co_return std::unexpected(std::string("length limit exceeded"));
    }
  }
  co_return filled;
}

}  // namespace

struct Server::Impl {
  Impl(Router r, AppState s, BlockingPool& b, ServerConfig c)
      : router(std::move(r)),
        state(std::move(s)),
        blocking(b),
        config(std::move(c)),
        max_connections(connection_limit(config.max_connections)),
        tick(std::max<Clock::duration>(
            std::chrono::milliseconds(1),
            std::min({config.head_timeout, config.body_timeout, config.send_timeout, config.idle_timeout}))),
        handlers(config.handler_threads),
        hashing(config.hash_threads != 0 ? config.hash_threads
                                         : std::max(1u, std::thread::hardware_concurrency() / 2),
                std::chrono::minutes(1)) {
    std::size_t n = std::max<std::size_t>(1, config.io_threads);
    for (std::size_t i = 0; i < n; ++i) {
      contexts.push_back(std::make_unique<asio::io_context>(1));
      guards.emplace_back(asio::make_work_guard(*contexts.back()));
    }
    acceptor.emplace(*contexts.front());
  }

  asio::io_context& next_context() {
    return *contexts[next.fetch_add(1, std::memory_order_relaxed) % contexts.size()];
  }

  asio::awaitable<void> accept_loop();
  asio::awaitable<void> session(tcp::socket sock);
  asio::awaitable<bool> exchange(tcp::socket& sock, Watchdog& watch, beast::flat_buffer& buf,
                                 bhttp::request_parser<bhttp::empty_body>& hp,
                                 const std::optional<tcp::endpoint>& peer);
  // A file of a static folder, for GET and HEAD: the front end's (with its index page as
  // the fallback) or a stored upload.
  asio::awaitable<bool> serve_static(Exchange& x, const std::filesystem::path& root, std::string_view rel,
                                     bool frontend, Trace* trace);
  asio::awaitable<Response> call(const Handler& handler, RequestContext& ctx, const Trace& trace);
  // Ends the request's body, then sends `res`. With a trace the answer is traced and
  // carries CORS; without one (the front end) it is neither.
  asio::awaitable<bool> answer(Exchange& x, Response& res, Trace* trace);
  asio::awaitable<bool> send(tcp::socket& sock, Watchdog& watch, Response& res, bool head);
  asio::awaitable<bool> send_file(Exchange& x, StaticFile f, Trace* trace);
  asio::awaitable<void> close_gracefully(tcp::socket& sock);

  Router router;
  AppState state;
  BlockingPool& blocking;
  ServerConfig config;
  const std::size_t max_connections;
  const Clock::duration tick;  // the watchdogs' longest sleep: the shortest timeout
  std::atomic<std::size_t> open_connections{0};
  std::atomic<std::size_t> hash_waiting{0};
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  std::optional<tcp::acceptor> acceptor;
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  // Last, so that they finish their jobs while the contexts that await them still exist.
  BlockingPool handlers;  // the blocking lane, also for what coroutines hand off
  BlockingPool hashing;   // the hashing lane
  const db::Offload offload = [this](std::move_only_function<void()> job) { handlers.post(std::move(job)); };
};

asio::awaitable<void> Server::Impl::accept_loop() {
  std::optional<Clock::time_point> last_refusal_log;
  for (;;) {
    asio::io_context& ctx = next_context();
    auto [ec, sock] = co_await acceptor->async_accept(ctx, use_tuple);
    if (ec) {
      if (ec == asio::error::operation_aborted || !acceptor->is_open()) co_return;
      if (ec != asio::error::connection_refused && ec != asio::error::connection_aborted &&
          ec != asio::error::connection_reset) {
        log::error(log::kTargetHttp, "accept error: {}", ec.message());
        asio::steady_timer t(acceptor->get_executor(), std::chrono::seconds(1));
        co_await t.async_wait(use_tuple);
      }
      continue;
    }
    // Past the limit a new connection is closed at once; said at most once a minute.
    if (open_connections.load(std::memory_order_relaxed) >= max_connections) {
      error_code ignored;
      sock.close(ignored);
      const auto now = Clock::now();
      if (!last_refusal_log || now - *last_refusal_log >= std::chrono::minutes(1)) {
        last_refusal_log = now;
        log::warn(log::kTargetHttp, "connection limit reached ({} open): new connections are closed",
                  max_connections);
      }
      continue;
    }
    open_connections.fetch_add(1, std::memory_order_relaxed);
    asio::co_spawn(ctx, session(std::move(sock)), asio::detached);
  }
}

asio::awaitable<void> Server::Impl::session(tcp::socket sock) {
  struct Ending {
    std::atomic<std::size_t>& open;
    std::shared_ptr<Watchdog> watch;
    ~Ending() {
      watch->stop();
      open.fetch_sub(1, std::memory_order_relaxed);
    }
  } ending{open_connections, std::make_shared<Watchdog>(sock, tick)};
  Watchdog& watch = *ending.watch;
  // The first head is due within head_timeout of the connection's start.
  watch.expire_after(config.head_timeout);
  Watchdog::start(ending.watch);

  error_code ec;
  sock.set_option(tcp::no_delay(true), ec);
  std::optional<tcp::endpoint> peer;
  if (auto ep = sock.remote_endpoint(ec); !ec) peer = ep;
  beast::flat_buffer buf;
  bool graceful = true;
  bool head_started = true;  // a byte of the awaited head has come (or, first, the connection has)
  for (;;) {
    bhttp::request_parser<bhttp::empty_body> hp;
    hp.header_limit(kHeaderLimit);
    hp.body_limit(boost::none);
    // Reads the head (beast's read_header, inline): while none of it has come the
    // connection is idle; from its first byte it is due within head_timeout.
    error_code rec;
    for (;;) {
      if (buf.size() != 0) {
        buf.consume(hp.put(buf.data(), rec));
        if (rec == bhttp::error::need_more) {
          rec = {};
          if (!head_started) {
            head_started = true;
            watch.expire_after(config.head_timeout);
          }
        } else if (rec || hp.is_header_done()) {
          break;  // refused, or whole
        }
      }
      auto [e, got] = co_await sock.async_read_some(buf.prepare(beast::read_size(buf, 65536)), use_tuple);
      if (e == asio::error::eof) {
        rec = hp.got_some() ? error_code(bhttp::error::partial_message) : error_code(bhttp::error::end_of_stream);
        break;
      }
      if (e) {
        rec = e;
        break;
      }
      buf.commit(got);
    }
    if (rec) {
      if (watch.fired() || rec == bhttp::error::end_of_stream || is_disconnect(rec)) {
        graceful = false;
        break;
      }
      Response r = empty(rec == bhttp::error::header_limit ? Status::request_header_fields_too_large
                                                            : Status::bad_request);
      r.keep_alive(false);
      co_await send(sock, watch, r, false);
      break;
    }
    watch.clear();  // until the request's body or answer is due
    bool keep = false;
    try {
      keep = co_await exchange(sock, watch, buf, hp, peer);
    } catch (const std::exception& e) {
      log::error(log::kTargetHttp, "request failed: {}", e.what());
    }
    if (!keep || watch.fired()) break;
    watch.expire_after(config.idle_timeout);
    head_started = false;
  }
  watch.clear();
  if (graceful && !watch.fired()) co_await close_gracefully(sock);
  sock.close(ec);
}

// Stops sending, then reads what the peer still sends for a moment, so that an answer
// is not lost to a reset while the peer is still writing a body.
asio::awaitable<void> Server::Impl::close_gracefully(tcp::socket& sock) {
  using namespace asio::experimental::awaitable_operators;
  error_code ec;
  sock.shutdown(tcp::socket::shutdown_send, ec);
  if (ec) co_return;
  auto drain = [&sock]() -> asio::awaitable<void> {
    std::array<char, 16 * 1024> scratch{};
    std::uint64_t total = 0;
    for (;;) {
      auto [rec, n] = co_await sock.async_read_some(asio::buffer(scratch), use_tuple);
      total += n;
      if (rec || total > 64 * kDrainLimit) co_return;
    }
  };
  asio::steady_timer deadline(sock.get_executor(), std::chrono::seconds(2));
  // Whichever ends first cancels the other and both have finished when this returns.
  co_await (drain() || deadline.async_wait(use_tuple));
}

asio::awaitable<bool> Server::Impl::send(tcp::socket& sock, Watchdog& watch, Response& res, bool head) {
  bhttp::response_serializer<bhttp::string_body> sr{res};
  if (head) {
    watch.expire_after(config.send_timeout);
    auto [ec, n] = co_await bhttp::async_write_header(sock, sr, use_tuple);
    co_return !ec;
  }
  // Piece by piece, so that the deadline is for a stall and not for the whole answer.
  do {
    watch.expire_after(config.send_timeout);
    auto [ec, n] = co_await bhttp::async_write_some(sock, sr, use_tuple);
    if (ec) co_return false;
  } while (!sr.is_done());
  co_return true;
}

asio::awaitable<bool> Server::Impl::send_file(Exchange& x, StaticFile f, Trace* trace) {
  if (f.kind != StaticFile::Kind::Found) {
    if (f.kind == StaticFile::Kind::Failed) log::error(log::kTargetHttp, "failed to read static file: {}", f.error);
    Response r = empty(f.kind == StaticFile::Kind::Failed ? Status::internal_server_error : Status::not_found);
    r.version(x.version);
    r.keep_alive(x.keep);
    if (trace) {
      add_cors(r);
      trace->finish(r.result_int());
    }
    co_return (co_await send(x.sock, x.watch, r, x.head)) && x.keep;
  }
  struct FdCloser {
    int fd;
    ~FdCloser() { close_static(fd); }
  } closer{f.fd};
  Watchdog& watch = x.watch;
  bhttp::response<bhttp::buffer_body> res{Status::ok, x.version};
  res.set(bhttp::field::content_type, f.content_type);
  res.content_length(f.size);
  res.keep_alive(x.keep);
  if (trace) add_cors(res);
  res.body().data = nullptr;
  res.body().size = 0;
  res.body().more = !x.head && f.size > 0;
  if (trace) trace->finish(200);
  bhttp::response_serializer<bhttp::buffer_body> sr{res};
  {
    watch.expire_after(config.send_timeout);
    auto [ec, n] = co_await bhttp::async_write_header(x.sock, sr, use_tuple);
    if (ec) co_return false;
  }
  if (x.head) co_return x.keep;
  std::vector<char> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, std::max<std::uint64_t>(f.size, 1))));
  std::uint64_t offset = 0;
  while (offset < f.size) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), f.size - offset));
    int fd = f.fd;
    char* data = chunk.data();
    watch.clear();
    long got = co_await run_blocking(blocking, [fd, data, want, offset] { return read_static(fd, data, want, offset); });
    if (got <= 0) {
      if (got < 0) log::error(log::kTargetHttp, "failed to read static file: {}", std::strerror(errno));
      co_return false;  // the length is promised: end the connection
    }
    offset += static_cast<std::uint64_t>(got);
    res.body().data = chunk.data();
    res.body().size = static_cast<std::size_t>(got);
    res.body().more = offset < f.size;
    watch.expire_after(config.send_timeout);
    auto [ec, n] = co_await bhttp::async_write(x.sock, sr, use_tuple);
    if (ec == bhttp::error::need_buffer) ec = {};
    if (ec) co_return false;
  }
  if (!sr.is_done()) {
    res.body().data = nullptr;
    res.body().size = 0;
    res.body().more = false;
    watch.expire_after(config.send_timeout);
    auto [ec, n] = co_await bhttp::async_write(x.sock, sr, use_tuple);
    if (ec && ec != bhttp::error::need_buffer) co_return false;
  }
  co_return x.keep;
}

asio::awaitable<bool> Server::Impl::answer(Exchange& x, Response& res, Trace* trace) {
  co_await x.skip_body();
  res.version(x.version);
  res.keep_alive(x.keep);
  if (trace) {
    add_cors(res);
    trace->finish(res.result_int());
  }
  const bool sent = co_await send(x.sock, x.watch, res, x.head);
  co_return sent && x.keep;
}

asio::awaitable<bool> Server::Impl::serve_static(Exchange& x, const std::filesystem::path& root, std::string_view rel,
                                                 bool frontend, Trace* trace) {
  if (x.method != bhttp::verb::get && !x.head) {
    Response r = method_not_allowed("GET,HEAD");
    co_return co_await answer(x, r, trace);
  }
  co_await x.skip_body();
  // Captures point into this frame: lambdas with owning captures inside co_await
  // expressions are not destroyed reliably by g++ 12.
  const std::filesystem::path* folder = &root;
  const std::string_view* path = &rel;
  StaticFile f =
      co_await run_blocking(blocking, [folder, path, frontend] { return open_static(*folder, *path, frontend); });
  co_return co_await send_file(x, std::move(f), trace);
}

// The handler on its lane: the I/O thread, a coroutine on it, the blocking lane (a
// handler that reads its body as it goes: the shared pool), or the hashing lane, which
// refuses past its queue.
asio::awaitable<Response> Server::Impl::call(const Handler& handler, RequestContext& ctx, const Trace& trace) {
  const Handler* h = &handler;
  RequestContext* c = &ctx;
  const std::string* span = &trace.span();
  auto run = [h, c, span] {
    log::SpanGuard g(*span);
    return invoke_guarded(*h, *c);
  };
  if (handler.lane == Lane::Io) co_return invoke_guarded(handler, ctx);
  if (handler.lane == Lane::Fiber) {
    auto done = db::spawn_fiber(co_await asio::this_coro::executor, offload, run, asio::use_awaitable);
    co_return co_await std::move(done);
  }
  if (handler.lane == Lane::Blocking)
    co_return co_await run_blocking(handler.body == BodyKind::Stream ? blocking : handlers, run);
  if (hash_waiting.fetch_add(1, std::memory_order_relaxed) >= config.hash_queue_limit) {
    hash_waiting.fetch_sub(1, std::memory_order_relaxed);
    co_return refuse_busy();
  }
  std::atomic<std::size_t>* waiting = &hash_waiting;
  co_return co_await run_blocking(hashing, [run, waiting] {
    waiting->fetch_sub(1, std::memory_order_relaxed);
    return run();
  });
}

asio::awaitable<bool> Server::Impl::exchange(tcp::socket& sock, Watchdog& watch, beast::flat_buffer& buf,
                                             bhttp::request_parser<bhttp::empty_body>& hp,
                                             const std::optional<tcp::endpoint>& peer) {
  Exchange x(sock, watch, buf, hp, config);
  const auto& req = hp.get();
  std::string target(req.target());
  const auto [path, query] = split_target(target);
  auto match = router.match(path);

  // The front end lies outside the layers: no tracing, no CORS, no body limit.
  if (!match && config.frontend) co_return co_await serve_static(x, *config.frontend, path, true, nullptr);

  Trace trace(req);
  const Route* route = match ? match->route : nullptr;
  // Stored uploads: a file service behind the layers.
  if (route && route->uploads && x.method != bhttp::verb::options) {
    const std::string_view rest = match->params.empty() ? std::string_view() : match->params.front().second;
    co_return co_await serve_static(x, config.uploads_dir, rest, false, &trace);
  }

  std::optional<Response> res;
  if (x.method == bhttp::verb::options) {
    res = preflight(route);
  } else if (!route) {
    res = empty(Status::not_found);
  } else if (const Handler* handler = route->find(x.method); !handler) {
    res = method_not_allowed(route->allow);
  } else {
    RequestContext ctx;
    ctx.method = x.method;
    ctx.headers = &req;
    ctx.path = path;
    ctx.query = query;
    ctx.peer = peer;
    ctx.params = std::move(match->params);
    ctx.state = &state;
    if (handler->before_body) res = handler->before_body(ctx);
    if (handler->body == BodyKind::Stream) x.stream_body(ctx);
    if (!res && handler->body == BodyKind::Json) {
      const bool connected = co_await x.read_body(ctx, res);
      if (!connected) co_return false;  // the 100 could not be sent
    }
    if (!res) res = co_await call(*handler, ctx, trace);
  }
  co_return co_await answer(x, *res, &trace);
}

Server::Server(Router router, AppState state, BlockingPool& blocking, ServerConfig config)
    : impl_(std::make_unique<Impl>(std::move(router), std::move(state), blocking, std::move(config))) {}

Server::~Server() {
  stop();
  for (auto& t : impl_->threads)
    if (t.joinable()) t.join();
  // Coroutines still waiting (on a frozen database, say) end before their contexts go.
  for (auto& ctx : impl_->contexts) db::finish_fibers(*ctx, std::chrono::seconds(10));
}

std::expected<void, std::string> Server::bind(const std::string& address, std::uint16_t port) {
  error_code ec;
  auto addr = asio::ip::make_address(address, ec);
  auto fail = [](const error_code& e) {
    return std::unexpected(fmt::format("{} (kind: {}, code: {})", e.message(), error_kind(e.value()), e.value()));
  };
  if (ec) return fail(ec);
  tcp::endpoint ep(addr, port);
  auto& a = *impl_->acceptor;
  a.open(ep.protocol(), ec);
  if (ec) return fail(ec);
  a.set_option(tcp::acceptor::reuse_address(true), ec);
  a.bind(ep, ec);
  if (ec) {
    error_code ignored;
    a.close(ignored);
    return fail(ec);
  }
  a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail(ec);
  return {};
}

std::uint16_t Server::port() const {
  error_code ec;
  return impl_->acceptor->local_endpoint(ec).port();
}

asio::io_context& Server::context() { return *impl_->contexts.front(); }

void Server::start() {
  asio::co_spawn(*impl_->contexts.front(), impl_->accept_loop(), asio::detached);
  for (auto& ctx : impl_->contexts) impl_->threads.emplace_back([c = ctx.get()] { serve_context(*c); });
}

void Server::run() {
  start();
  for (auto& t : impl_->threads)
    if (t.joinable()) t.join();
}

void Server::stop() {
  for (auto& g : impl_->guards) g.reset();
  for (auto& ctx : impl_->contexts) ctx->stop();
}

}  // namespace zenvaro::http

// The route table as a mechanism: matching, methods, CORS, tracing, static folders,
// the body limit. Routes here are made for the tests.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>

#include "support_http/json_pohon.hpp"
#include "http/extract.hpp"
#include "log/log.hpp"
#include "support/http_client.hpp"
#include "support_http/in_process_server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zenvaro;
using zenvaro::testing::http_json;
using zenvaro::testing::http_request;
using zenvaro::testing::HttpConnection;
using zenvaro::testing::InProcessServer;

// Pins how the server routes, answers and closes, using tiny handlers and two servers that share
// one route table: `plain` without a front end and `with_front` with one. Folders lays out the
// files on disk, config_for() points a server at them, and the Routing fixture ties both together
// for each test. A request goes to a matching route first; failing that, to the front end if there
// is one, or to an empty 404. The deadline and tracing tests start servers of their own, because
// they need short timeouts or a log in place beforehand. g_calls is shared, so a test zeroes it
// before comparing.
struct LoginRequest {
  std::string username;
  std::string password;
};
ZV_DESCRIBE_STRUCT(LoginRequest, username, password)

std::atomic<int> g_calls{0};

http::Response health() { return http::text(http::Status::ok, "Deveva Lumora Backend OK"); }
http::Response counted() {
  ++g_calls;
  return zenvaro::testing::json_pohon(http::Status::ok, {{"success", true}});
}
// Returns only the password's length, so a body of 50 MiB can be checked through a short answer.
http::Response login(http::Json<LoginRequest> body) {
  ++g_calls;
  return zenvaro::testing::json_pohon(http::Status::ok, {{"success", true}, {"size", body.value.password.size()}});
}
http::Response gagal_server() { return http::gagal(http::Status::internal_server_error, "Gagal total"); }
// Leaves by exception so that a test can see the server turn it into a 500. It is registered twice
// below, with and without the extra argument, so that both kinds of registration are covered.
http::Response lempar() { throw std::runtime_error("rusak"); }
http::Response supplier(http::Path<std::string> id) {
  return zenvaro::testing::json_pohon(http::Status::ok, {{"id", id.value}});
}

http::Router test_router() {
  using http::make_handler;
  http::Router r;
  r.route("/api/auth/login").post(make_handler(&login));
  r.route("/api/pos/penjualan").post(make_handler(&counted));
  r.route("/api/pos/katalog").get(make_handler(&counted));
  // One path can hold several methods. A GET route also answers HEAD, so this one is listed as
  // "GET,HEAD,POST".
  r.route("/api/inventori/obat").get(make_handler(&counted)).post(make_handler(&counted));
  r.route("/api/inventori/obat/:id_obat").put(make_handler(&counted)).del(make_handler(&counted));
  // Overlaps with the :id route below on purpose: a literal segment next to a parameter is allowed
  // and takes precedence over it.
  r.route("/api/pengadaan/supplier/tambah").post(make_handler(&counted));
  r.route("/api/pengadaan/supplier/:id").put(make_handler(&supplier));
  r.route("/api/gagal").get(make_handler(&gagal_server));
  r.route("/api/lempar").get(make_handler(&lempar));
  r.route("/api/lempar-cepat").get(make_handler(&lempar, false));
  r.uploads("/uploads/*path");
  // The bare folder paths are registered besides the wildcard, since a path that no route matches
  // would go to the front end where one is set.
  r.uploads("/uploads");
  r.uploads("/uploads/");
  r.route("/health").get(make_handler(&health, false));
  return r;
}

// A working folder with uploads/ and optionally public/ and a secret beside them.
class Folders {
 public:
  Folders() {
    // The process id keeps test programs running side by side apart, and the counter does the same
    // for several folders within one process.
    root_ = fs::temp_directory_path() / ("zv-routing-" + std::to_string(::getpid()) + "-" + std::to_string(n_++));
    // The directories must exist before the writes below, because std::ofstream does not create
    // them.
    fs::create_directories(root_ / "uploads" / "resep");
    fs::create_directories(root_ / "public" / "assets");
    // 8 bytes of signature and 200000 of filler make 200008, the size the upload test expects. The
    // length is passed explicitly to the string constructor.
    write(root_ / "uploads" / "resep" / "a.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200000, 'x'));
    write(root_ / "public" / "index.html", "<html>app</html>");
    // assets/ gets no index.html of its own; a test relies on that when it asks for the folder
    // itself.
    write(root_ / "public" / "assets" / "app.js", "console.log(1)");
    // Lies beside uploads/ and public/, one step up from either, so a path that climbs out of a
    // served folder would find it.
    write(root_ / "secret.txt", "rahasia");
  }
  ~Folders() { fs::remove_all(root_); }
  const fs::path& root() const { return root_; }
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete when the call returns. Binary mode keeps the bytes as given.
  static void write(const fs::path& p, const std::string& content) { std::ofstream(p, std::ios::binary) << content; }

 private:
  static inline int n_ = 0;
  fs::path root_;
};

http::ServerConfig config_for(const Folders& f, bool frontend) {
  http::ServerConfig c;
  c.io_threads = 2;
  c.uploads_dir = f.root() / "uploads";
  // Left unset otherwise, and that is the only difference between the two servers of the fixture.
  if (frontend) c.frontend = f.root() / "public";
  return c;
}

class Routing : public ::testing::Test {
 protected:
  // Must stay declared before the servers: members are built in this order and destroyed in
  // reverse, so the files exist before a server starts and are removed only after both have ended.
  Folders folders;
  InProcessServer plain{test_router(), {}, config_for(folders, false)};
  InProcessServer with_front{test_router(), {}, config_for(folders, true)};
};

constexpr const char* kVary = "origin, access-control-request-method, access-control-request-headers";

TEST_F(Routing, HealthAndHead) {
  auto r = http_request(plain.port(), "GET", "/health");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(r.body, "Deveva Lumora Backend OK");
  EXPECT_EQ(r.header("access-control-allow-origin"), "*");
  EXPECT_EQ(r.header("vary"), kVary);

  auto h = http_request(plain.port(), "HEAD", "/health");
  EXPECT_EQ(h.status, 200);
  // The length of the text a GET would return, 24 bytes, although HEAD sends none of it.
  EXPECT_EQ(h.header("content-length"), "24");
  EXPECT_EQ(h.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_TRUE(h.body.empty());
}

TEST_F(Routing, MethodNotAllowedListsTheRoutesMethods) {
  struct Case {
    const char* method;
    const char* path;
    const char* allow;
  } cases[] = {
      {"GET", "/api/auth/login", "POST"},
      {"DELETE", "/api/inventori/obat", "GET,HEAD,POST"},
      {"POST", "/api/inventori/obat/OBT-1", "PUT,DELETE"},
      {"PUT", "/api/pengadaan/supplier/tambah", "POST"},  // the literal route wins over :id
      {"POST", "/health", "GET,HEAD"},
  };
  // PUT on supplier/tambah is the telling case: the :id route would take PUT, but the literal
  // route has already won the path, so the answer is 405 and there is no second try.
  for (const auto& c : cases) {
    auto r = http_request(plain.port(), c.method, c.path);
    EXPECT_EQ(r.status, 405) << c.method << " " << c.path;
    EXPECT_EQ(r.header("allow"), c.allow) << c.method << " " << c.path;
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(r.header("access-control-allow-origin"), "*");
  }
  // Any other segment does reach the :id route, and the handler sees it as its parameter.
  auto r = http_request(plain.port(), "PUT", "/api/pengadaan/supplier/SUP-9");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"id":"SUP-9"})");
}

TEST_F(Routing, OptionsIsAPreflightThatNeverReachesTheHandler) {
  // Earlier tests in the process may have raised the counter, so it is cleared to make the check
  // for zero meaningful.
  g_calls = 0;
  auto r = http_request(plain.port(), "OPTIONS", "/api/pos/penjualan", "",
                        {{"Origin", "http://kasir.local"}, {"Access-Control-Request-Method", "POST"}});
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(r.header("access-control-allow-origin"), "*");
  EXPECT_EQ(r.header("access-control-allow-methods"), "*");
  EXPECT_EQ(r.header("access-control-allow-headers"), "*");
  EXPECT_EQ(r.header("vary"), kVary);
  EXPECT_EQ(r.header("allow"), "POST");
  EXPECT_FALSE(r.has_header("access-control-allow-credentials"));
  EXPECT_FALSE(r.has_header("access-control-max-age"));
  EXPECT_EQ(g_calls, 0);

  // Without the CORS request headers too; an unmatched path gets it without `allow`.
  EXPECT_EQ(http_request(plain.port(), "OPTIONS", "/api/inventori/obat").header("allow"), "GET,HEAD,POST");
  auto u = http_request(plain.port(), "OPTIONS", "/api/tidak-ada");
  EXPECT_EQ(u.status, 200);
  EXPECT_FALSE(u.has_header("allow"));
  // With a front end, unmatched OPTIONS belongs to it.
  auto f = http_request(with_front.port(), "OPTIONS", "/api/tidak-ada");
  EXPECT_EQ(f.status, 405);
  EXPECT_EQ(f.header("allow"), "GET,HEAD");
  EXPECT_FALSE(f.has_header("access-control-allow-origin"));
}

TEST_F(Routing, UnmatchedPathsWithAndWithoutFrontEnd) {
  // Paths are matched as written: a trailing slash or a doubled leading slash makes a different
  // path, although /api/pos/katalog itself is a route.
  for (const char* path : {"/api/pos/katalog/", "/api/tidak-ada", "/", "//api/pos/katalog"}) {
    auto r = http_request(plain.port(), "GET", path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(r.header("access-control-allow-origin"), "*");

    auto f = http_request(with_front.port(), "GET", path);
    // The front end answers unknown paths with its index page and status 200, even below /api. Its
    // answers carry no CORS header, which sets them apart from those of the routes.
    EXPECT_EQ(f.status, 200) << path;
    EXPECT_EQ(f.body, "<html>app</html>");
    EXPECT_EQ(f.header("content-type"), "text/html");
    EXPECT_FALSE(f.has_header("access-control-allow-origin"));
  }
  EXPECT_EQ(http_request(plain.port(), "POST", "/api/tidak-ada").status, 404);
  // With a front end an unmatched POST is a 405 and not a 404, because the front end takes every
  // path but only GET and HEAD.
  auto p = http_request(with_front.port(), "POST", "/api/tidak-ada");
  EXPECT_EQ(p.status, 405);
  EXPECT_EQ(p.header("allow"), "GET,HEAD");

  auto js = http_request(with_front.port(), "GET", "/assets/app.js");
  EXPECT_EQ(js.status, 200);
  EXPECT_EQ(js.body, "console.log(1)");
  EXPECT_EQ(js.header("content-type"), "text/javascript");
  auto dir = http_request(with_front.port(), "GET", "/assets/");
  EXPECT_EQ(dir.body, "<html>app</html>");  // a folder without index.html names nothing
  auto head = http_request(with_front.port(), "HEAD", "/assets/app.js");
  EXPECT_EQ(head.header("content-length"), "14");
  EXPECT_TRUE(head.body.empty());
  // Routes still win over the front end.
  EXPECT_EQ(http_request(with_front.port(), "GET", "/health").body, "Deveva Lumora Backend OK");
}

TEST_F(Routing, AbsoluteFormTargetsAreRoutedByTheirPath) {
  // RFC 9112 3.2.2: the server takes the path (and query) of an absolute-form target.
  for (auto port : {plain.port(), with_front.port()}) {
    // Scheme case, host, port and query make no difference to the route chosen; only /health is
    // matched. The host need not be the one the server listens on.
    for (const char* target : {"http://127.0.0.1/health", "HTTP://apotek.local:8088/health", "https://x/health?a=1"}) {
      auto r = http_request(port, "GET", target);
      EXPECT_EQ(r.status, 200) << target;
      EXPECT_EQ(r.body, "Deveva Lumora Backend OK") << target;
    }
    auto put = http_request(port, "PUT", "http://127.0.0.1/api/pengadaan/supplier/SUP-9");
    EXPECT_EQ(put.status, 200);
    EXPECT_EQ(put.body, R"({"id":"SUP-9"})");
  }
  EXPECT_EQ(http_request(plain.port(), "GET", "http://127.0.0.1/api/tidak-ada").status, 404);
  // The front end too is served by the path.
  auto js = http_request(with_front.port(), "GET", "http://127.0.0.1/assets/app.js");
  EXPECT_EQ(js.body, "console.log(1)");
}

TEST_F(Routing, StoredUploads) {
  auto r = http_request(with_front.port(), "GET", "/uploads/resep/a.png");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("content-type"), "image/png");
  EXPECT_EQ(r.body.size(), 200008u);
  EXPECT_EQ(r.header("access-control-allow-origin"), "*");

  // Asked of the server with a front end, because there a fall-through would show up as status 200
  // with the index page.
  auto missing = http_request(with_front.port(), "GET", "/uploads/resep/tidak-ada.png");
  EXPECT_EQ(missing.status, 404);
  EXPECT_TRUE(missing.body.empty());  // never the front end's page

  auto post = http_request(plain.port(), "POST", "/uploads/resep/a.png");
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.header("allow"), "GET,HEAD");
  EXPECT_EQ(http_request(plain.port(), "GET", "/uploads").status, 404);
  EXPECT_EQ(http_request(plain.port(), "GET", "/uploads/").status, 404);

  auto head = http_request(plain.port(), "HEAD", "/uploads/resep/a.png");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("content-length"), "200008");
}

TEST_F(Routing, PathsThatTryToLeaveAStaticFolder) {
  // Besides climbing with dots, plain or encoded, the list holds separators hidden in a segment,
  // an absolute path after a double slash, and a zero byte. resep%2Fa.png would name a stored file
  // if the encoded slash were taken as a separator, and it must still give 404.
  const char* attempts[] = {
      "/uploads/../secret.txt",         "/uploads/%2e%2e/secret.txt", "/uploads/resep/..%2f..%2fsecret.txt",
      "/uploads/resep%2Fa.png",         "/uploads/resep%5Ca.png",     "/uploads/resep\\a.png",
      "/uploads//etc/passwd",           "/uploads/%2Fetc%2Fpasswd",   "/uploads/resep/%00a.png",
  };
  for (const char* path : attempts) {
    auto r = http_request(plain.port(), "GET", path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.body.find("rahasia"), std::string::npos) << path;
    // The same paths with two more steps up in front are tried on the front end. The status is
    // left open here; only the secret's text must not appear.
    auto f = http_request(with_front.port(), "GET", std::string("/../..") + path);
    EXPECT_EQ(f.body.find("rahasia"), std::string::npos) << path;
  }
  // Relative to public/ this would name secret.txt; the index page shows that it was treated as an
  // unknown path.
  auto f = http_request(with_front.port(), "GET", "/%2e%2e/secret.txt");
  EXPECT_EQ(f.body, "<html>app</html>");
}

TEST_F(Routing, BodyLimitIsExactlyFiftyMebibytes) {
  const std::size_t limit = 52'428'800;
  const std::string prefix = R"({"username":"a","password":")";
  const std::string suffix = R"("})";
  // The filler is sized so that the whole body, not the password, meets the limit: 28 bytes before
  // it and 2 after leave 52428770 for the password, and that is the size the handler reports.
  std::string body = prefix + std::string(limit - prefix.size() - suffix.size(), 'x') + suffix;
  ASSERT_EQ(body.size(), limit);
  auto ok = http_json(plain.port(), "POST", "/api/auth/login", body);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, R"({"size":)" + std::to_string(limit - prefix.size() - suffix.size()) + R"(,"success":true})");

  // One more byte inside the password keeps the JSON valid, so only the size can be the reason for
  // the refusal.
  body.insert(prefix.size(), "x");
  auto big = http_json(plain.port(), "POST", "/api/auth/login", body);
  EXPECT_EQ(big.status, 413);
  EXPECT_EQ(big.body, "Failed to buffer the request body: length limit exceeded");
  EXPECT_EQ(big.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(big.header("access-control-allow-origin"), "*");

  // Chunked: the limit holds as the chunks arrive.
  HttpConnection c(plain.port());
  std::string chunked = "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                        "Transfer-Encoding: chunked\r\n\r\n";
  c.send_raw(chunked);
  const std::string piece(1 << 20, 'x');
  char size_line[32];
  // Chunk sizes are written in hexadecimal: 1048576 bytes become "100000".
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
  // 50 chunks come to exactly 52428800 bytes, so the 51st goes past the limit. No total is
  // declared, so the server can only find out by counting. The filler is not JSON, yet the
  // expected answer is 413 and not a syntax error.
  for (int i = 0; i < 51; ++i) c.send_raw(size_line + piece + "\r\n");
  c.send_raw("0\r\n\r\n");
  auto r = c.read_response();
  EXPECT_EQ(r.status, 413);

  // Routes that read no body answer whatever the body's size.
  EXPECT_EQ(http_request(plain.port(), "GET", "/health", std::string(3 << 20, 'y')).status, 200);
}

TEST_F(Routing, ADeclaredLengthAboveTheLimitIsAnsweredBeforeTheBodyIsSent) {
  using namespace std::chrono_literals;
  // Only a few bytes of the declared 100 MiB are sent: the answer comes without the rest.
  HttpConnection c(plain.port());
  c.send_raw("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
             "Content-Length: 104857600\r\n\r\n{\"username\"");
  // The time bound turns a server that waits for the missing bytes into a failed test instead of
  // one that hangs.
  auto r = c.read_response_within(5s);
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.body, "Failed to buffer the request body: length limit exceeded");
  EXPECT_TRUE(r.closed);
  EXPECT_TRUE(c.closed_within(5s));

  // A body that the route does not take, declared beyond the drain bound: answered, then closed.
  HttpConnection h(plain.port());
  // The handler needs no body and answers 200, but about 100 MiB are still announced on the
  // connection, so it cannot be reused for another request and has to be closed.
  h.send_raw("GET /health HTTP/1.1\r\nHost: x\r\nContent-Length: 104857600\r\n\r\nabc");
  auto hr = h.read_response_within(5s);
  EXPECT_EQ(hr.status, 200);
  EXPECT_TRUE(hr.closed);
  EXPECT_TRUE(h.closed_within(5s));
}

TEST_F(Routing, KeepAliveAndContinue) {
  HttpConnection c(plain.port());
  for (int i = 0; i < 3; ++i) {
    auto r = c.request("GET", "/health");
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.closed);
  }
  // A refusal after a small body keeps the connection usable.
  auto bad = c.request("POST", "/api/auth/login", "{}", {{"Content-Type", "text/plain"}});
  EXPECT_EQ(bad.status, 415);
  EXPECT_EQ(c.request("GET", "/health").status, 200);

  // Expect: 100-continue gets its interim answer before the body is sent.
  HttpConnection e(plain.port());
  const std::string body = R"({"username":"u","password":"pw"})";
  // The length is declared up front while the body is held back until the interim answer has
  // arrived.
  e.send_raw("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nExpect: 100-continue\r\n"
             "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n");
  auto interim = e.read_response();
  EXPECT_EQ(interim.status, 100);
  e.send_raw(body);
  EXPECT_EQ(e.read_response().status, 200);
}

// Deadlines with short settings: the defaults (30 s, 75 s) work the same way.
TEST(Deadlines, AHeadThatIsNotWholeInTimeEndsTheConnection) {
  using namespace std::chrono_literals;
  http::ServerConfig config;
  config.head_timeout = 300ms;
  InProcessServer server{test_router(), {}, config};

  // One header line, then nothing.
  HttpConnection stalled(server.port());
  // Taken before the first bytes go out. The check below asks for 250 ms and not the full 300,
  // which leaves room if the deadline began when the connection was opened.
  const auto t0 = std::chrono::steady_clock::now();
  stalled.send_raw("GET /health HTTP/1.1\r\n");
  EXPECT_TRUE(stalled.closed_within(5s));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 250ms);

  // A line every 100 ms does not extend the deadline: the head as a whole is due.
  HttpConnection drip(server.port());
  drip.send_raw("GET /health HTTP/1.1\r\n");
  bool closed = false;
  // At most 50 rounds of 100 ms, about 5 s. If each line restarted the 300 ms, the connection
  // would never be late and the loop would end with closed still false.
  for (int i = 0; i < 50 && !closed; ++i) {
    // The server may close between the check and the next send; a send that then fails counts as
    // closed too.
    try {
      drip.send_raw("X-Lambat: " + std::to_string(i) + "\r\n");
    } catch (const std::exception&) {
      closed = true;
      break;
    }
    // Also sets the pace: it waits up to 100 ms before the next line.
    closed = drip.closed_within(100ms);
  }
  EXPECT_TRUE(closed);

  // A whole head is answered as ever.
  EXPECT_EQ(http_request(server.port(), "GET", "/health").status, 200);
}

TEST(Deadlines, AnIdleKeepAliveConnectionIsClosed) {
  using namespace std::chrono_literals;
  http::ServerConfig config;
  config.idle_timeout = 600ms;
  InProcessServer server{test_router(), {}, config};

  HttpConnection c(server.port());
  // Four rounds take about 400 ms, less than the idle time, so the connection is still open
  // afterwards. The proof that the time restarts is in the last check.
  for (int i = 0; i < 4; ++i) {  // each answer starts the idle time again
    auto r = c.request("GET", "/health");
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.closed);
    std::this_thread::sleep_for(100ms);
  }
  // The last answer came about 100 ms ago, so about 500 ms of the 600 remain, and at least 400 are
  // required. Counted from the opening of the connection, only about 200 would be left and the
  // check would fail.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(c.closed_within(5s));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 400ms);
}

TEST(RoutingTrace, TracingEvents) {
  // A writable array, because mkstemp replaces the X characters with the name it picked; the same
  // array then serves to read and delete the file.
  char tmpl[] = "/tmp/zv-trace-XXXXXX";
  int fd = ::mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  // Installed before the servers start, so that their output goes to the temporary file.
  log::install(log::Filter::default_filter(), false, fd);
  {
    Folders folders;
    InProcessServer plain{test_router(), {}, config_for(folders, false)};
    InProcessServer with_front{test_router(), {}, config_for(folders, true)};
    // An unmatched path on the server with a front end, requested only so that its absence from
    // the log can be checked at the end.
    http_request(with_front.port(), "GET", "/halaman");
    http_request(plain.port(), "GET", "/health");
    http_request(plain.port(), "GET", "/api/gagal");
  }  // the servers' threads have ended: every line is written
  // Logging is moved off the temporary file before its descriptor is closed.
  log::install(log::Filter::parse("off", nullptr), false, 1);
  std::ifstream in(tmpl);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ::close(fd);
  ::unlink(tmpl);
  EXPECT_NE(all.find(" DEBUG request{method=GET uri=/health version=HTTP/1.1}: request_trace: started processing request"),
            std::string::npos)
      << all;
  // The text stops at "latency=" because the time differs from run to run.
  EXPECT_NE(all.find("request{method=GET uri=/health version=HTTP/1.1}: request_trace: finished processing request latency="),
            std::string::npos);
  EXPECT_NE(all.find("status=200"), std::string::npos);
  // A 500 answer is logged as an error even when the handler returned it normally, without
  // throwing.
  EXPECT_NE(all.find(" ERROR request{method=GET uri=/api/gagal version=HTTP/1.1}: request_trace: response failed"),
            std::string::npos);
  EXPECT_EQ(all.find("/halaman"), std::string::npos);  // the front end is not traced
}

TEST_F(Routing, AHandlerThatThrowsAnswers500AndServingGoesOn) {
  for (const char* path : {"/api/lempar", "/api/lempar-cepat"}) {
    auto r = http_request(plain.port(), "GET", path);
    EXPECT_EQ(r.status, 500) << path;
    // The error answer still passes through the CORS step, like an ordinary one.
    EXPECT_EQ(r.header("access-control-allow-origin"), "*");
  }
  EXPECT_EQ(http_request(plain.port(), "GET", "/health").status, 200);
}

TEST(RouterTable, ClashesEndStartUp) {
  http::Router r;
  r.route("/api/a/:id").get(http::make_handler(&counted));
  // The same position may not carry two parameter names, so this fails while the table is being
  // built and not when a request arrives.
  EXPECT_THROW(r.route("/api/a/:kode"), std::logic_error);
  // Same path and same parameter name, but a second GET: a method can be given only once for a
  // route, and the first handler is not silently replaced.
  EXPECT_THROW(r.route("/api/a/:id").get(http::make_handler(&counted)), std::logic_error);
}

}  // namespace

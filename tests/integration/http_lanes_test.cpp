// Handlers on the hashing lane wait there alone: while its one thread is taken and
// its queue is full, the other lanes answer at once, and a request beyond the queue
// is answered 503 without waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "support_http/json_pohon.hpp"
#include "http/extract.hpp"
#include "support/http_client.hpp"
#include "support_http/in_process_server.hpp"

namespace {

using namespace std::chrono_literals;
using namespace zenvaro;
using zenvaro::testing::http_request;
using zenvaro::testing::HttpConnection;
using zenvaro::testing::HttpResponse;
using zenvaro::testing::InProcessServer;

// Hashing handlers wait here until the test lets them go.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  int inside = 0;
  bool open = false;
};
Gate g_gate;

http::Response hashing() {
  std::unique_lock lock(g_gate.mu);
  ++g_gate.inside;
  g_gate.cv.notify_all();
  g_gate.cv.wait(lock, [] { return g_gate.open; });
  return zenvaro::testing::json_pohon(http::Status::ok, {{"success", true}});
}
http::Response database() { return zenvaro::testing::json_pohon(http::Status::ok, {{"success", true}}); }

http::Router lanes_router() {
  http::Router r;
  r.route("/hash").post(http::make_handler(&hashing, http::Lane::Hash));
  r.route("/db").get(http::make_handler(&database));
  return r;
}

bool inside_becomes(int n) {
  std::unique_lock lock(g_gate.mu);
  return g_gate.cv.wait_for(lock, 5s, [&] { return g_gate.inside == n; });
}

struct OpenOnExit {
  ~OpenOnExit() {
    std::lock_guard lock(g_gate.mu);
    g_gate.open = true;
    g_gate.cv.notify_all();
  }
};

TEST(Lanes, AFullHashingLaneTakesNothingFromTheOthersAndRefusesBeyondItsQueue) {
  http::ServerConfig config;
  config.handler_threads = 1;
  config.hash_threads = 1;
  config.hash_queue_limit = 1;
  InProcessServer server(lanes_router(), {}, config);
  OpenOnExit guard;
  const std::string post = "POST /hash HTTP/1.1\r\nhost: x\r\ncontent-length: 0\r\n\r\n";

  HttpConnection running(server.port()), queued(server.port()), refused(server.port());
  running.send_raw(post);
  ASSERT_TRUE(inside_becomes(1));  // the lane's only thread is taken
  queued.send_raw(post);           // waits in the queue, which is now full
  std::this_thread::sleep_for(50ms);

  auto busy = std::async(std::launch::async, [&] { return refused.raw(post); });
  ASSERT_EQ(busy.wait_for(5s), std::future_status::ready);
  HttpResponse r = busy.get();
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.header("retry-after"), "5");
  EXPECT_EQ(r.body, R"({"pesan":"Server sedang sibuk, silakan coba lagi sebentar","success":false})");

  // The database handlers (coroutines on the I/O threads) still answer every request.
  for (int i = 0; i < 3; ++i) {
    auto db = std::async(std::launch::async, [&] { return http_request(server.port(), "GET", "/db"); });
    ASSERT_EQ(db.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(db.get().status, 200);
  }

  {
    std::lock_guard lock(g_gate.mu);
    g_gate.open = true;
    g_gate.cv.notify_all();
  }
  EXPECT_EQ(running.read_response().status, 200);
  EXPECT_EQ(queued.read_response().status, 200);
  EXPECT_EQ(refused.request("POST", "/hash").status, 200);  // room again
}

}  // namespace

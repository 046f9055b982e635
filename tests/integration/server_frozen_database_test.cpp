// The server against a database that stops answering: the database handlers, coroutines
// on the I/O thread, all answer the pool's timeout in about 5 s at once, and routes that
// need no database answer meanwhile, with one I/O thread and one blocking thread.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <iostream>
#include <vector>

#include "config/routes.hpp"
#include "db/database.hpp"
#include "support/http_client.hpp"
#include "support/test_db.hpp"
#include "support_http/in_process_server.hpp"

namespace {

using namespace std::chrono_literals;
using namespace zenvaro;
using zenvaro::testing::http_request;
using zenvaro::testing::HttpResponse;
using zenvaro::testing::InProcessServer;
using zenvaro::testing::PrivateServer;
using Clock = std::chrono::steady_clock;

std::string seconds(Clock::duration d) { return std::to_string(std::chrono::duration<double>(d).count()) + " s"; }

TEST(FrozenDatabase, DatabaseRoutesAnswerThePoolTimeoutTogetherAndOtherRoutesGoOn) {
  PrivateServer server;
  auto pool = db::Pool::open(server.url());
  ASSERT_TRUE(pool) << pool.error().message;
  http::ServerConfig config;
  config.io_threads = 1;
  config.handler_threads = 1;
  InProcessServer app(config::bangun_rute(), *pool, config);
  ASSERT_EQ(http_request(app.port(), "GET", "/health").status, 200);

  server.freeze();
  // More requests than the pool has connections, every one on a connection of its own.
  constexpr int kRequests = 30;
  const auto start = Clock::now();
  std::vector<std::future<std::pair<HttpResponse, Clock::duration>>> waiting;
  for (int i = 0; i < kRequests; ++i)
    waiting.push_back(std::async(std::launch::async, [&] {
      auto r = http_request(app.port(), "GET", "/api/keuangan/profil");
      return std::pair{r, Clock::now() - start};
    }));
  std::this_thread::sleep_for(300ms);
  const auto health_start = Clock::now();
  const HttpResponse health = http_request(app.port(), "GET", "/health");
  const auto health_took = Clock::now() - health_start;
  const HttpResponse missing = http_request(app.port(), "GET", "/api/tidak-ada");

  Clock::duration slowest{};
  for (auto& w : waiting) {
    auto [r, took] = w.get();
    EXPECT_EQ(r.status, 500);
    EXPECT_NE(r.body.find("pool timed out while waiting for an open connection"), std::string::npos) << r.body;
    slowest = std::max(slowest, took);
  }
  server.thaw();

  EXPECT_EQ(health.status, 200);
  EXPECT_LT(health_took, 1s) << seconds(health_took);
  EXPECT_EQ(missing.status, 404);
  // About 5 s for all of them (the pool's hand-out wait): side by side, not one after
  // another; the upper bound leaves room for a loaded machine.
  EXPECT_GE(slowest, 4500ms);
  EXPECT_LT(slowest, 6500ms) << seconds(slowest);
  std::cout << "frozen database: " << kRequests << " answers within " << seconds(slowest) << ", /health in "
            << seconds(health_took) << "\n";

  // The pool serves again once the server is back.
  const HttpResponse after = http_request(app.port(), "GET", "/api/keuangan/profil");
  EXPECT_EQ(after.body.find("pool timed out"), std::string::npos) << after.body;
}

}  // namespace

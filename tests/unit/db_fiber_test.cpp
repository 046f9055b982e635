// Database calls inside stackful coroutines: they wait without blocking their thread,
// each coroutine counts as one operation, and the pool's shards hand connections
// between threads.
#include <gtest/gtest.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <mysql.h>

#include "db/database.hpp"
#include "db/fiber.hpp"
#include "support/test_db.hpp"

namespace asio = boost::asio;
namespace db = zenvaro::db;
using namespace std::chrono_literals;
using zenvaro::testing::TestDatabase;
using Clock = std::chrono::steady_clock;

namespace {

// An io_context run by a thread of its own, like an I/O thread of the server.
class IoThread {
 public:
  IoThread() : thread_([this] { ctx_.run(); }) {}
  ~IoThread() {
    guard_.reset();
    ctx_.stop();
    thread_.join();
    db::finish_fibers(ctx_, 5s);
  }

  // Runs `f` as a coroutine on the thread; its result comes through the future.
  template <class F>
  auto fiber(F f) -> std::future<decltype(f())> {
    using R = decltype(f());
    auto done = std::make_shared<std::promise<R>>();
    auto result = done->get_future();
    db::spawn_fiber(ctx_.get_executor(), {}, std::move(f), [done](std::exception_ptr e, R r) {
      if (e)
        done->set_exception(e);
      else
        done->set_value(std::move(r));
    });
    return result;
  }

  std::thread::id id() const { return thread_.get_id(); }

 private:
  asio::io_context ctx_{1};
  asio::executor_work_guard<asio::io_context::executor_type> guard_ = asio::make_work_guard(ctx_);
  std::thread thread_;
};

std::uint64_t connection_id(const db::Result<db::Row>& r) {
  EXPECT_TRUE(r) << r.error().message;
  if (!r) return 0;
  auto id = r->get<std::uint64_t>("id");
  EXPECT_TRUE(id) << id.error().message;
  return id.value_or(0);
}

class DbFiberTest : public ::testing::Test {
 protected:
  DbFiberTest() : database(TestDatabase::Options{.load_defaults = false}) {}

  db::Pool open(db::PoolOptions options = {}) {
    auto p = db::Pool::open(database.url(), options);
    EXPECT_TRUE(p) << p.error().message;
    return p ? *p : db::Pool{};
  }

  TestDatabase database;
};

TEST_F(DbFiberTest, CoroutinesOfOneThreadWaitOnTheDatabaseTogether) {
  database.exec("CREATE TABLE sales (id INT PRIMARY KEY)");
  db::Pool pool = open();
  IoThread io;
  EXPECT_EQ(db::Fiber::current(), nullptr);

  struct Seen {
    bool ok = false;
    bool second_refused = false;
    bool stayed_on_thread = true;
  };
  const auto start = Clock::now();
  std::vector<std::future<Seen>> runs;
  for (int i = 0; i < 4; ++i) {
    runs.push_back(io.fiber([&pool, &io, i] {
      Seen seen;
      EXPECT_NE(db::Fiber::current(), nullptr);
      auto tx = pool.begin();
      if (!tx) return seen;
      // One connection per coroutine: a second one is refused to this one alone.
      seen.second_refused = !pool.acquire().has_value();
      auto slept = tx->conn().fetch_one("SELECT SLEEP(0.5) AS s");
      seen.stayed_on_thread = std::this_thread::get_id() == io.id();
      if (!slept || !tx->conn().execute("INSERT INTO sales VALUES (?)", {std::int32_t{i}})) return seen;
      seen.ok = tx->commit().has_value();
      seen.stayed_on_thread = seen.stayed_on_thread && std::this_thread::get_id() == io.id();
      return seen;
    }));
  }
  for (auto& run : runs) {
    Seen seen = run.get();
    EXPECT_TRUE(seen.ok);
    EXPECT_TRUE(seen.second_refused);
    EXPECT_TRUE(seen.stayed_on_thread);
  }
  // Four half-second statements on one thread, waited for side by side: 2 s in a row.
  EXPECT_LT(Clock::now() - start, 1500ms);
  EXPECT_EQ(database.query_value("SELECT COUNT(*) FROM sales"), "4");
  EXPECT_EQ(pool.stats().in_use, 0u);
}

TEST_F(DbFiberTest, ARollbackInADestructorAndADeadlockPauseSuspendToo) {
  database.exec("CREATE TABLE sales (id INT PRIMARY KEY)");
  db::Pool pool = open();
  IoThread io;
  // While one coroutine rolls back in its transaction's destructor and then pauses,
  // another on the same thread goes on.
  auto first = io.fiber([&pool] {
    {
      auto tx = pool.begin();
      EXPECT_TRUE(tx && tx->conn().execute("INSERT INTO sales VALUES (1)"));
    }
    db::pause_for(300ms);
    return true;
  });
  auto second = io.fiber([&pool] {
    auto r = pool.fetch_one("SELECT COUNT(*) AS n FROM sales");
    return r ? r->get<std::int64_t>("n").value_or(-1) : -1;
  });
  EXPECT_EQ(second.wait_for(250ms), std::future_status::ready);
  EXPECT_TRUE(first.get());
  EXPECT_EQ(second.get(), 0);
  EXPECT_EQ(database.query_value("SELECT COUNT(*) FROM sales"), "0");
}

TEST_F(DbFiberTest, AnIdleConnectionOfAnotherThreadMovesToAThreadWithoutOne) {
  db::Pool pool = open({.min_connections = 1, .max_connections = 2});
  IoThread a, b;
  // Both connections busy on thread a at once, then idle in its shard.
  std::set<std::uint64_t> on_a;
  {
    auto one = a.fiber([&pool] { return connection_id(pool.fetch_one("SELECT CONNECTION_ID() AS id, SLEEP(0.2)")); });
    auto two = a.fiber([&pool] { return connection_id(pool.fetch_one("SELECT CONNECTION_ID() AS id, SLEEP(0.2)")); });
    on_a = {one.get(), two.get()};
  }
  ASSERT_EQ(on_a.size(), 2u);
  EXPECT_EQ(pool.stats().idle, 2u);

  // Thread b finds its shard empty and the pool full: after a short wait it takes one.
  const auto start = Clock::now();
  auto moved = b.fiber([&pool] { return connection_id(pool.fetch_one("SELECT CONNECTION_ID() AS id")); }).get();
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_EQ(on_a.count(moved), 1u) << moved;
  // It serves there again, and a plain thread may still borrow either.
  EXPECT_EQ(b.fiber([&pool] { return connection_id(pool.fetch_one("SELECT CONNECTION_ID() AS id")); }).get(), moved);
  EXPECT_EQ(on_a.count(connection_id(pool.fetch_one("SELECT CONNECTION_ID() AS id"))), 1u);
  EXPECT_EQ(pool.stats().open, 2u);
}

TEST_F(DbFiberTest, WaitersOfOtherThreadsAndPlainThreadsAreServedInTurn) {
  db::Pool pool = open({.min_connections = 1, .max_connections = 1});
  IoThread a, b;
  auto holder = a.fiber([&pool] { return pool.fetch_one("SELECT SLEEP(0.3) AS s").has_value(); });
  std::this_thread::sleep_for(50ms);
  const auto start = Clock::now();
  auto other_thread = b.fiber([&pool] { return pool.fetch_one("SELECT 1 AS one").has_value(); });
  auto plain = std::async(std::launch::async, [&pool] { return pool.fetch_one("SELECT 2 AS two").has_value(); });
  EXPECT_TRUE(holder.get());
  EXPECT_TRUE(other_thread.get());
  EXPECT_TRUE(plain.get());
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_EQ(pool.stats().open, 1u);
  EXPECT_EQ(pool.stats().in_use, 0u);
}

TEST_F(DbFiberTest, AThreadWithTwoConnectionsMoreGivesOneToAThreadWhoseCoroutinesWait) {
  db::Pool pool = open({.min_connections = 1, .max_connections = 4});
  IoThread a, b;
  auto statement = [&pool] { return connection_id(pool.fetch_one("SELECT CONNECTION_ID() AS id, SLEEP(0.4)")); };
  // All four connections are thread a's.
  std::vector<std::future<std::uint64_t>> holders;
  for (int i = 0; i < 4; ++i) holders.push_back(a.fiber(statement));
  std::this_thread::sleep_for(150ms);
  ASSERT_EQ(pool.stats().in_use, 4u);

  // Two coroutines of thread b wait, then four of thread a. As the four come back, the
  // first two go to b (4 against 0, then 3 against 1) and the rest stay on a; b's two
  // are done with the first round of waiters, not after a's queue has drained.
  std::atomic<int> finished{0};
  auto waiter = [&] {
    statement();
    return finished.fetch_add(1);
  };
  std::vector<std::future<int>> on_b, on_a;
  for (int i = 0; i < 2; ++i) on_b.push_back(b.fiber(waiter));
  std::this_thread::sleep_for(20ms);
  for (int i = 0; i < 4; ++i) on_a.push_back(a.fiber(waiter));
  for (auto& h : holders) EXPECT_NE(h.get(), 0u);
  for (auto& f : on_b) EXPECT_LT(f.get(), 4) << "thread b was served last";
  for (auto& f : on_a) f.get();
  EXPECT_EQ(pool.stats().open, 4u);
  EXPECT_EQ(pool.stats().in_use, 0u);
}

TEST_F(DbFiberTest, AConnectionKilledWhileHeldFailsTheTestOfTheNextCoroutineOfItsThread) {
  db::Pool pool = open({.min_connections = 1, .max_connections = 1});
  IoThread io;
  // The holder keeps the connection while the server kills it; handed back unnoticed,
  // it goes to the coroutine waiting on the same thread, whose test fails, so that
  // one gets a fresh connection.
  std::promise<std::uint64_t> held;
  auto killed = std::make_shared<std::promise<void>>();
  auto holder = io.fiber([&pool, &held, gate = killed->get_future().share()] {
    auto c = pool.acquire();
    if (!c) return false;
    held.set_value(connection_id((*c)->fetch_one("SELECT CONNECTION_ID() AS id")));
    while (gate.wait_for(0s) != std::future_status::ready) db::pause_for(5ms);
    return true;
  });
  const std::uint64_t id = held.get_future().get();
  ASSERT_NE(id, 0u);
  auto next = io.fiber([&pool] { return connection_id(pool.fetch_one("SELECT CONNECTION_ID() AS id")); });
  EXPECT_TRUE(database.kill_connection(id));
  killed->set_value();
  EXPECT_TRUE(holder.get());
  const std::uint64_t fresh = next.get();
  EXPECT_NE(fresh, 0u);
  EXPECT_NE(fresh, id);
  EXPECT_EQ(pool.stats().open, 1u);
}

TEST_F(DbFiberTest, AHandOutPingAnsweredBeforeItsCoroutineRunsIsRead) {
  db::Pool pool = open({.min_connections = 1, .max_connections = 1, .acquire_timeout = 3s});
  IoThread io;
  // The holder hands its connection to the coroutine waiting on its thread (whose ping
  // goes out then) and keeps the thread 20 ms longer: the answer is in before the
  // waiter runs, and must be read at once, not after the wait's deadline.
  std::promise<void> holding;
  auto holder = io.fiber([&pool, &holding] {
    std::uint64_t id = 0;
    {
      auto c = pool.acquire();
      if (!c) return id;
      id = connection_id((*c)->fetch_one("SELECT CONNECTION_ID() AS id"));
      holding.set_value();
      db::pause_for(100ms);  // the waiter queues meanwhile
    }
    std::this_thread::sleep_for(20ms);
    return id;
  });
  holding.get_future().wait();
  const auto start = Clock::now();
  auto waiter = io.fiber([&pool] { return connection_id(pool.fetch_one("SELECT CONNECTION_ID() AS id")); });
  const std::uint64_t first = holder.get();
  EXPECT_EQ(waiter.get(), first);
  EXPECT_LT(Clock::now() - start, 1s);
}

#ifdef ZV_BLOCKING_CHECK
// Debug builds: a blocking Connector/C call inside a coroutine stops the process with a
// line that names it; outside one it is allowed.
TEST(DbBlockingCheck, ABlockingCallInsideACoroutineIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MYSQL* outside = mysql_init(nullptr);
  EXPECT_NE(mysql_ping(outside), 0) << "not connected, but called";
  mysql_close(outside);
  EXPECT_DEATH(
      {
        asio::io_context ctx;
        db::spawn_fiber(ctx.get_executor(), {}, [] {
          MYSQL* m = mysql_init(nullptr);
          return mysql_ping(m);
        }, asio::detached);
        ctx.run();
      },
      "blocking database call inside a coroutine: mysql_ping");
}
#endif

}  // namespace

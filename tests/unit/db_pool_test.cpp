// URL parsing, connection set-up, the pool and transactions against a real MariaDB server.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "db/database.hpp"
#include "support/test_db.hpp"

namespace db = zenvaro::db;
using namespace std::chrono_literals;
using zenvaro::testing::PrivateServer;
using zenvaro::testing::test_server;
using zenvaro::testing::TestDatabase;

namespace {

// --- URL ----------------------------------------------------------------------

TEST(DbUrl, ParsesParts) {
  struct Case {
    const char* url;
    const char* host;
    unsigned port;
    const char* user;
    std::optional<std::string> password;
    const char* database;
    const char* socket;
  };
  const Case cases[] = {
      {"mysql://root@127.0.0.1:3308/rodevarivede", "127.0.0.1", 3308, "root", std::nullopt, "rodevarivede", ""},
      {"mariadb://kasir:p%40ss%3Aw%2Frd%25@db.local/apotek", "db.local", 3306, "kasir", "p@ss:w/rd%", "apotek", ""},
      {"mysql://db.local", "db.local", 3306, "", std::nullopt, "", ""},
      {"MySQL://u:@h:1/d", "h", 1, "u", "", "d", ""},
      {"mysql://a%20b:x@[::1]:3307/", "::1", 3307, "a b", "x", "", ""},
      {"mysql://u:pw@with@host/d", "host", 3306, "u", "pw@with", "d", ""},
      {"mysql://u@localhost/d?socket=/run/mysqld/mysqld.sock", "localhost", 3306, "u", std::nullopt, "d",
       "/run/mysqld/mysqld.sock"},
      {"mysql:///d?socket=%2Ftmp%2Fm.sock", "127.0.0.1", 3306, "", std::nullopt, "d", "/tmp/m.sock"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto r = db::parse_url(c.url);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->host, c.host);
    EXPECT_EQ(r->port, c.port);
    EXPECT_EQ(r->user, c.user);
    EXPECT_EQ(r->password, c.password);
    EXPECT_EQ(r->database, c.database);
    EXPECT_EQ(r->socket, c.socket);
  }
}

TEST(DbUrl, RejectsWithoutEchoingThePassword) {
  struct Case {
    const char* url;
    const char* message;
  };
  const Case cases[] = {
      {"postgres://u:s3cret@h/d", "must start with mysql:// or mariadb://"},
      {"u:s3cret@h/d", "must start with mysql:// or mariadb://"},
      {"", "must start with mysql:// or mariadb://"},
      {"mysql://", "missing host"},
      {"mysql://u:s3cret@/d", "missing host"},
      {"mysql://u:s3cret@h:0/d", "port must be a number from 1 to 65535"},
      {"mysql://u:s3cret@h:65536/d", "port must be a number from 1 to 65535"},
      {"mysql://u:s3cret@h:/d", "port must be a number from 1 to 65535"},
      {"mysql://u:s3cret@h:33o6/d", "port must be a number from 1 to 65535"},
      {"mysql://u:s3cr%zzet@h/d", "invalid percent-encoding in the password"},
      {"mysql://u:s3cret%4@h/d", "invalid percent-encoding in the password"},
      {"mysql://:s3cret@h/d", "empty user name"},
      {"mysql://u:s3cret@h/d?ssl=s3cret", "unsupported option"},
      {"mysql://u:s3c?ret@h/d", "port must be a number"},  // '?' must be encoded
      {"mysql://u:s3cret@h/a/b", "database name must not contain '/'"},
      {"mysql://u:s3cret@h/d#s3cret", "a fragment (#) is not allowed"},
      {"mysql://u:s3cret@[::1/d", "unclosed [ in the host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto r = db::parse_url(c.url);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
    EXPECT_EQ(r.error().message.find("s3c"), std::string::npos) << r.error().message;
    EXPECT_FALSE(db::Pool::open(c.url));
  }
}

// --- Against the server -------------------------------------------------------------

std::uint64_t connection_id(db::Connection& c) {
  auto r = c.fetch_one("SELECT CONNECTION_ID() AS id");
  EXPECT_TRUE(r) << r.error().message;
  if (!r) return 0;
  if (auto u = r->get<std::uint64_t>("id")) return *u;
  return static_cast<std::uint64_t>(r->get<std::int64_t>("id").value_or(0));
}

std::string url_for(const std::string& user, const std::string& password_encoded, const std::string& database) {
  const auto& s = test_server();
  return "mysql://" + user + ":" + password_encoded + "@" + s.host + ":" + std::to_string(s.port) + "/" + database;
}

class DbPoolTest : public ::testing::Test {
 protected:
  DbPoolTest() : database(TestDatabase::Options{.load_defaults = false}) {}

  // Most of these tests hold several connections on one thread on purpose.
  db::Pool open(db::PoolOptions options = {.one_per_thread = false}) {
    auto p = db::Pool::open(database.url(), options);
    EXPECT_TRUE(p) << p.error().message;
    return p ? *p : db::Pool{};
  }

  // Connections the server has for this test's database, the admin one not counted.
  int server_connections() {
    return std::stoi(database.query_value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '" +
                                          database.name() + "' AND ID <> CONNECTION_ID()"));
  }

  void kill_and_wait(std::uint64_t id) {
    if (!database.kill_connection(id)) ADD_FAILURE() << "connection " << id << " still listed after KILL";
  }

  TestDatabase database;
};

TEST_F(DbPoolTest, OpenFailuresReportTheClientError) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);  // nothing listens there now
  const unsigned free_port = ntohs(addr.sin_port);

  struct Case {
    std::string url;
    std::string message;
  };
  const Case cases[] = {
      {"mysql://root:wr0ngpw@127.0.0.1:" + std::to_string(free_port) + "/x", "Can't connect"},
      {url_for("root", "wr0ngpw", database.name()), "Access denied for user 'root'"},
      {url_for("root", "", "zvt_no_such_database"), "Unknown database 'zvt_no_such_database'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto start = std::chrono::steady_clock::now();
    auto p = db::Pool::open(c.url);
    ASSERT_FALSE(p);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5500ms);
    EXPECT_NE(p.error().message.find(c.message), std::string::npos) << p.error().message;
    EXPECT_NE(p.error().code, 0u);
    EXPECT_EQ(p.error().message.find("wr0ngpw"), std::string::npos);
  }
}

TEST_F(DbPoolTest, FailedOpenLeavesNothingOpenAndPasswordIsDecoded) {
  // Two logins allowed: the third standing connection fails after two succeeded.
  const std::string user = "zvu_" + std::to_string(getpid()) + "_" + database.name().substr(database.name().rfind('_') + 1);
  database.exec("CREATE USER '" + user + "'@'127.0.0.1' IDENTIFIED BY 'p@ss:w/rd%' WITH MAX_USER_CONNECTIONS 2; GRANT ALL ON `" +
                database.name() + "`.* TO '" + user + "'@'127.0.0.1'");
  struct DropUser {
    TestDatabase& db;
    std::string user;
    ~DropUser() { db.exec("DROP USER IF EXISTS '" + user + "'@'127.0.0.1'"); }
  } drop{database, user};

  const std::string url = url_for(user, "p%40ss%3Aw%2Frd%25", database.name());
  auto three = db::Pool::open(url);
  ASSERT_FALSE(three);
  EXPECT_NE(three.error().message.find("max_user_connections"), std::string::npos) << three.error().message;
  auto count = [&] {
    return database.query_value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = '" + user + "'");
  };
  for (int i = 0; i < 200 && count() != "0"; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(count(), "0");

  auto two = db::Pool::open(url, db::PoolOptions{.min_connections = 2, .max_connections = 2});
  ASSERT_TRUE(two) << two.error().message;
  EXPECT_EQ(two->stats().open, 2u);
  auto who = two->fetch_one("SELECT CURRENT_USER() AS u");
  ASSERT_TRUE(who);
  EXPECT_EQ(who->get<std::string>("u").value(), user + "@127.0.0.1");
}

TEST_F(DbPoolTest, SessionSettings) {
  db::Pool pool = open();
  auto row = pool.fetch_one(
      "SELECT @@session.time_zone AS tz, @@session.sql_mode AS mode, @@GLOBAL.sql_mode AS server_mode, "
      "@@character_set_client AS cs_client, @@character_set_connection AS cs_conn, "
      "@@character_set_results AS cs_results, @@collation_connection AS coll, FROM_UNIXTIME(0) AS epoch, "
      "'a' || 'b' AS piped");
  ASSERT_TRUE(row) << row.error().message;
  EXPECT_EQ(row->get<std::string>("tz").value(), "+00:00");
  const std::string mode = "," + row->get<std::string>("mode").value() + ",";
  EXPECT_NE(mode.find(",PIPES_AS_CONCAT,"), std::string::npos) << mode;
  EXPECT_NE(mode.find(",NO_ENGINE_SUBSTITUTION,"), std::string::npos) << mode;
  std::stringstream server_mode(row->get<std::string>("server_mode").value());
  for (std::string part; std::getline(server_mode, part, ',');)
    EXPECT_NE(mode.find("," + part + ","), std::string::npos) << part << " dropped from " << mode;
  EXPECT_EQ(row->get<std::string>("cs_client").value(), "utf8mb4");
  EXPECT_EQ(row->get<std::string>("cs_conn").value(), "utf8mb4");
  EXPECT_EQ(row->get<std::string>("cs_results").value(), "utf8mb4");
  EXPECT_EQ(row->get<std::string>("coll").value(), "utf8mb4_unicode_ci");
  auto epoch = row->get<db::DateTime>("epoch").value();
  EXPECT_EQ(std::tie(epoch.date.year, epoch.date.month, epoch.date.day, epoch.hours),
            std::make_tuple(1970, 1, 1, 0));
  EXPECT_EQ(row->get<std::string>("piped").value(), "ab");
}

TEST_F(DbPoolTest, ConnectsOverTheSocket) {
  auto pool = db::Pool::open("mysql://root@localhost/" + database.name() + "?socket=" + test_server().socket);
  ASSERT_TRUE(pool) << pool.error().message;
  auto row = pool->fetch_one("SELECT HOST AS host FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()");
  ASSERT_TRUE(row) << row.error().message;
  EXPECT_EQ(row->get<std::string>("host").value(), "localhost");
}

TEST_F(DbPoolTest, UpdateReportsMatchedRows) {
  database.exec("CREATE TABLE stock (id INT PRIMARY KEY, qty INT); INSERT INTO stock VALUES (1, 5), (2, 5)");
  db::Pool pool = open();
  struct Case {
    std::int32_t qty;
    std::int32_t id;
    std::uint64_t affected;
  };
  for (const Case& c : {Case{5, 1, 1}, Case{6, 1, 1}, Case{5, 99, 0}}) {
    auto r = pool.execute("UPDATE stock SET qty = ? WHERE id = ?", {c.qty, c.id});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->affected_rows, c.affected) << "qty " << c.qty << " id " << c.id;
  }
  auto all = pool.execute("UPDATE stock SET qty = qty");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->affected_rows, 2u);
}

TEST_F(DbPoolTest, TransactionsCommitOrRollBack) {
  database.exec("CREATE TABLE sales (id INT PRIMARY KEY)");
  db::Pool pool = open();
  {
    auto tx = pool.begin();
    ASSERT_TRUE(tx) << tx.error().message;
    ASSERT_TRUE((*tx)->execute("INSERT INTO sales VALUES (1)"));
  }  // dropped: rolled back
  {
    auto tx = pool.begin();
    ASSERT_TRUE(tx);
    ASSERT_TRUE((*tx)->execute("INSERT INTO sales VALUES (2)"));
    ASSERT_TRUE(tx->commit());
    EXPECT_FALSE(tx->commit());  // only once
  }
  {
    auto tx = pool.begin();
    ASSERT_TRUE(tx);
    ASSERT_TRUE((*tx)->execute("INSERT INTO sales VALUES (3)"));
    ASSERT_TRUE(tx->rollback());
  }
  EXPECT_EQ(database.query_value("SELECT GROUP_CONCAT(id) FROM sales"), "2");
}

TEST_F(DbPoolTest, AnOperationHoldsOneConnection) {
  database.exec("CREATE TABLE sales (id INT PRIMARY KEY)");
  db::Pool pool = open(db::PoolOptions{});
  {
    auto tx = pool.begin();
    ASSERT_TRUE(tx) << tx.error().message;
    db::Executor on_tx = *tx;
    ASSERT_TRUE(on_tx.execute("INSERT INTO sales VALUES (1)"));
    // A second connection on the same thread is refused, by every way of asking.
    db::Executor on_pool = pool;
    auto second = on_pool.fetch_one("SELECT COUNT(*) AS n FROM sales");
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().message.find("already holds a database connection"), std::string::npos);
    EXPECT_FALSE(pool.acquire());
    EXPECT_FALSE(pool.begin());
    // Another thread is another operation.
    auto other = std::async(std::launch::async, [&] { return pool.fetch_one("SELECT COUNT(*) AS n FROM sales"); });
    auto seen = other.get();
    ASSERT_TRUE(seen) << seen.error().message;
    EXPECT_EQ(seen->get<std::int64_t>("n").value(), 0) << "the uncommitted row is not seen outside the transaction";
    ASSERT_TRUE(tx->commit());
  }
  auto after = db::Executor(pool).fetch_one("SELECT COUNT(*) AS n FROM sales");
  ASSERT_TRUE(after) << "the connection went back: " << after.error().message;
  EXPECT_EQ(after->get<std::int64_t>("n").value(), 1);
}

TEST_F(DbPoolTest, OpenTransactionIsNotReturnedToThePool) {
  database.exec("CREATE TABLE sales (id INT PRIMARY KEY)");
  db::Pool pool = open({.min_connections = 1, .max_connections = 1, .one_per_thread = false});
  std::uint64_t id = 0;
  {
    auto c = pool.acquire();
    ASSERT_TRUE(c);
    id = connection_id(**c);
    ASSERT_TRUE((*c)->run_control("START TRANSACTION"));
    ASSERT_TRUE((*c)->execute("INSERT INTO sales VALUES (1)"));
  }
  auto c = pool.acquire();
  ASSERT_TRUE(c);
  EXPECT_EQ(connection_id(**c), id);
  auto n = (*c)->fetch_one("SELECT COUNT(*) AS n, @@in_transaction AS in_tx FROM sales");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->get<std::int64_t>("n").value(), 0);
  EXPECT_EQ(n->get<bool>("in_tx").value(), false);
}

TEST_F(DbPoolTest, FailedCommitDropsTheConnection) {
  database.exec("CREATE TABLE sales (id INT PRIMARY KEY)");
  db::Pool pool = open();
  std::uint64_t id = 0;
  {
    auto tx = pool.begin();
    ASSERT_TRUE(tx);
    ASSERT_TRUE((*tx)->execute("INSERT INTO sales VALUES (1)"));
    id = connection_id(tx->conn());
    kill_and_wait(id);
    auto r = tx->commit();
    ASSERT_FALSE(r);
    EXPECT_TRUE(tx->conn().broken());
  }
  EXPECT_EQ(pool.stats().open, 2u);
  std::vector<db::PooledConnection> held;
  for (int i = 0; i < 3; ++i) {
    auto c = pool.acquire();
    ASSERT_TRUE(c);
    EXPECT_NE(connection_id(**c), id);
    held.push_back(std::move(*c));
  }
  EXPECT_EQ(database.query_value("SELECT COUNT(*) FROM sales"), "0");
}

TEST_F(DbPoolTest, KilledConnectionIsNotHandedOutAgain) {
  db::Pool pool = open();
  EXPECT_EQ(pool.stats().open, 3u);
  EXPECT_EQ(pool.stats().idle, 3u);
  std::uint64_t idle_id = 0;
  {
    auto c = pool.acquire();
    ASSERT_TRUE(c);
    idle_id = connection_id(**c);
  }
  kill_and_wait(idle_id);  // killed while idle: the ping before hand-out catches it
  {
    std::vector<db::PooledConnection> held;
    std::set<std::uint64_t> ids;
    for (int i = 0; i < 3; ++i) {
      auto c = pool.acquire();
      ASSERT_TRUE(c) << c.error().message;
      ids.insert(connection_id(**c));
      held.push_back(std::move(*c));
    }
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids.count(idle_id), 0u);
  }

  // Killed while in use: the statement fails, the connection goes.
  auto c = pool.acquire();
  ASSERT_TRUE(c);
  const std::uint64_t busy_id = connection_id(**c);
  kill_and_wait(busy_id);
  auto r = (*c)->fetch_one("SELECT 1 AS one");
  ASSERT_FALSE(r);
  EXPECT_TRUE((*c)->broken());
  const auto open_before = pool.stats().open;
  *c = db::PooledConnection{};
  EXPECT_EQ(pool.stats().open, open_before - 1);
  auto next = pool.acquire();
  ASSERT_TRUE(next);
  EXPECT_NE(connection_id(**next), busy_id);
}

TEST_F(DbPoolTest, ConnectionThatTimedOutUnnoticedIsNotHandedOutAgain) {
  db::Pool pool = open({.min_connections = 1, .max_connections = 1, .io_timeout = 1s});
  std::uint64_t id = 0;
  {
    auto c = pool.acquire();
    ASSERT_TRUE(c) << c.error().message;
    id = connection_id(**c);
    // The first row arrives; the client's skipping of the rest waits for a server that
    // pauses mid-result, times out and reports nothing.
    auto r = (*c)->fetch_optional("SELECT seq, IF(seq = 50000, SLEEP(3), 0) AS pause FROM seq_1_to_100000");
    EXPECT_TRUE(r) << r.error().message;
    EXPECT_TRUE((*c)->broken());
  }
  EXPECT_EQ(pool.stats().open, 0u);
  auto next = pool.acquire();
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_NE(connection_id(**next), id);
}

TEST_F(DbPoolTest, NeverMoreThanMaxConnections) {
  db::Pool pool = open();
  std::atomic<int> holding{0}, peak{0}, failures{0};
  std::atomic<bool> done{false};
  std::mutex ids_mutex;
  std::set<std::uint64_t> ids;
  int server_peak = 0;
  std::thread watcher([&] {
    while (!done) {
      server_peak = std::max(server_peak, server_connections());
      std::this_thread::sleep_for(10ms);
    }
  });
  std::vector<std::thread> threads;
  for (int i = 0; i < 40; ++i) {
    threads.emplace_back([&] {
      auto c = pool.acquire();
      if (!c) {
        ++failures;
        return;
      }
      int now = ++holding;
      int prev = peak.load();
      while (now > prev && !peak.compare_exchange_weak(prev, now)) {
      }
      auto id = connection_id(**c);
      {
        std::lock_guard lock(ids_mutex);
        ids.insert(id);
      }
      std::this_thread::sleep_for(150ms);
      --holding;
    });
  }
  for (auto& t : threads) t.join();
  done = true;
  watcher.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_LE(peak.load(), 25);
  EXPECT_GT(peak.load(), 3);  // opened on demand beyond the standing three
  EXPECT_LE(ids.size(), 25u);
  EXPECT_LE(server_peak, 25);
  EXPECT_LE(pool.stats().open, 25u);
  EXPECT_EQ(pool.stats().in_use, 0u);
}

TEST_F(DbPoolTest, AcquireTimesOutWhenAllAreHeld) {
  db::Pool pool = open();
  EXPECT_EQ(db::PoolOptions{}.acquire_timeout, 5000ms);
  std::vector<db::PooledConnection> held;
  for (int i = 0; i < 25; ++i) {
    auto c = pool.acquire();
    ASSERT_TRUE(c) << c.error().message;
    held.push_back(std::move(*c));
  }
  EXPECT_EQ(pool.stats().open, 25u);
  auto start = std::chrono::steady_clock::now();
  auto extra = pool.acquire();
  auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(extra);
  EXPECT_EQ(extra.error().message, "pool timed out while waiting for an open connection");
  EXPECT_GE(waited, 4900ms);
  EXPECT_LT(waited, 7000ms);

  // A connection handed back wakes a waiter.
  std::thread giver([&] {
    std::this_thread::sleep_for(200ms);
    held.pop_back();
  });
  auto later = pool.acquire();
  giver.join();
  EXPECT_TRUE(later);
}

TEST_F(DbPoolTest, MaintainClosesIdleAndAgedConnections) {
  db::Pool pool = open({.min_connections = 2, .max_connections = 10, .idle_timeout = 100ms, .max_lifetime = 60s, .one_per_thread = false});
  {
    std::vector<db::PooledConnection> held;
    for (int i = 0; i < 5; ++i) held.push_back(std::move(*pool.acquire()));
  }
  EXPECT_EQ(pool.stats().open, 5u);
  std::this_thread::sleep_for(150ms);
  pool.maintain();
  EXPECT_EQ(pool.stats().open, 2u);
  EXPECT_EQ(pool.stats().idle, 2u);

  db::Pool aging = open({.min_connections = 2, .max_connections = 10, .max_lifetime = 300ms, .one_per_thread = false});
  auto ids_of_all = [&] {
    std::vector<db::PooledConnection> held;
    std::set<std::uint64_t> ids;
    for (int i = 0; i < 2; ++i) {
      auto c = aging.acquire();
      EXPECT_TRUE(c);
      ids.insert(connection_id(**c));
      held.push_back(std::move(*c));
    }
    return ids;
  };
  auto old_ids = ids_of_all();
  std::this_thread::sleep_for(350ms);
  aging.maintain();
  EXPECT_EQ(aging.stats().open, 2u);
  auto new_ids = ids_of_all();
  for (auto id : new_ids) EXPECT_EQ(old_ids.count(id), 0u) << id;
}

// --- A frozen server ------------------------------------------------------------------
// On a server of the test's own: the shared one serves the other test programs meanwhile.

std::uint64_t id_of(const db::Result<db::Row>& r) {
  EXPECT_TRUE(r) << r.error().message;
  if (!r) return 0;
  auto id = r->get<std::uint64_t>("id");
  EXPECT_TRUE(id) << id.error().message;
  return id.value_or(0);
}

// Waits up to 5 s for the server to drop connection `id`; true when it is gone.
bool server_dropped(const db::Pool& pool, std::uint64_t id) {
  for (int i = 0; i < 500; ++i) {
    auto n = pool.fetch_one("SELECT COUNT(*) AS n FROM information_schema.PROCESSLIST WHERE ID = ?",
                            {static_cast<std::int64_t>(id)});
    if (!n) {
      ADD_FAILURE() << n.error().message;
      return false;
    }
    if (n->get<std::int64_t>("n").value_or(-1) == 0) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

struct Outcome {
  bool ok = false;
  std::string message;
  std::chrono::steady_clock::duration took{};
};

template <class F>
Outcome timed(F f) {
  auto start = std::chrono::steady_clock::now();
  auto r = f();
  Outcome o{r.has_value(), r ? std::string() : r.error().message, std::chrono::steady_clock::now() - start};
  return o;
}

std::string seconds(std::chrono::steady_clock::duration d) {
  return std::to_string(std::chrono::duration<double>(d).count()) + " s";
}

TEST(DbPoolFrozenServer, HandOutStatementAndConnectAreBoundedAndTimedOutConnectionsAreDropped) {
  PrivateServer server;
  // Default settings: the test before hand-out is bounded by the 5 s acquire timeout,
  // not by the 30 s I/O timeout that statements get.
  EXPECT_EQ(db::PoolOptions{}.io_timeout, 30s);
  auto pool = db::Pool::open(server.url());
  ASSERT_TRUE(pool) << pool.error().message;
  // A short I/O timeout, to see a statement on a held connection end.
  auto short_io = db::Pool::open(server.url(), {.min_connections = 1, .max_connections = 2, .io_timeout = 2s});
  ASSERT_TRUE(short_io) << short_io.error().message;

  // The pool hands out the connection handed back last: this one is tested next.
  const std::uint64_t tested_id = id_of(pool->fetch_one("SELECT CONNECTION_ID() AS id"));
  EXPECT_EQ(pool->stats().open, 3u);
  auto held = short_io->acquire();
  ASSERT_TRUE(held) << held.error().message;
  const std::uint64_t held_id = connection_id(**held);

  server.freeze();
  // Three waits at once, one connection per thread: a hand-out (its test times out), a
  // new pool (its connect gets no greeting) and a statement on a held connection.
  auto hand_out =
      std::async(std::launch::async, [&] { return timed([&] { return pool->fetch_one("SELECT 1 AS one"); }); });
  auto connect = std::async(std::launch::async, [&] {
    return timed([&] { return db::Pool::open(server.url(), {.min_connections = 1, .max_connections = 1}); });
  });
  const Outcome statement = timed([&] { return (*held)->fetch_one("SELECT 1 AS one"); });
  const Outcome handed = hand_out.get();
  const Outcome opened = connect.get();
  server.thaw();

  // Upper bounds for correctness, generous for a loaded machine: about 5 s is expected
  // for the hand-out and the connect, about 2 s for the statement.
  EXPECT_FALSE(handed.ok);
  EXPECT_EQ(handed.message, "pool timed out while waiting for an open connection");
  EXPECT_LT(handed.took, 12s) << seconds(handed.took);
  EXPECT_FALSE(opened.ok);
  EXPECT_LT(opened.took, 12s) << seconds(opened.took) << ": " << opened.message;
  EXPECT_FALSE(statement.ok);
  EXPECT_LT(statement.took, 12s) << seconds(statement.took) << ": " << statement.message;
  EXPECT_TRUE((*held)->broken());

  // The timed-out connections are closed, not handed out again; the pools serve again.
  *held = db::PooledConnection{};
  EXPECT_EQ(short_io->stats().open, 0u);
  EXPECT_LE(pool->stats().open, 2u);
  EXPECT_EQ(pool->stats().in_use, 0u);
  auto after = pool->fetch_one("SELECT CONNECTION_ID() AS id");
  ASSERT_TRUE(after) << after.error().message;
  EXPECT_NE(id_of(after), tested_id);
  auto short_after = short_io->fetch_one("SELECT CONNECTION_ID() AS id");
  ASSERT_TRUE(short_after) << short_after.error().message;
  EXPECT_NE(id_of(short_after), held_id);
  EXPECT_TRUE(server_dropped(*pool, tested_id)) << tested_id;
  EXPECT_TRUE(server_dropped(*pool, held_id)) << held_id;
  std::cout << "frozen server: hand-out " << seconds(handed.took) << ", connect " << seconds(opened.took)
            << ", statement " << seconds(statement.took) << "\n";
}

}  // namespace

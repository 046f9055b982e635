// The pieces the backup and the restore need of the database layer, on a real server:
// the consistent-snapshot read-only begin, the unbuffered row stream, statements run
// once outside the statement cache, and a loaned connection closed instead of returned.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "db/database.hpp"
#include "support/test_db.hpp"

namespace db = zenvaro::db;
using zenvaro::testing::TestDatabase;

namespace {

// GoogleTest builds a new fixture for each test, so the tables are created again every time and a
// test may change them without putting anything back.
class DbStream : public ::testing::Test {
 protected:
  DbStream() : database(TestDatabase::Options{.load_defaults = false}) {
    database.exec("CREATE TABLE angka (n INT NOT NULL PRIMARY KEY, teks VARCHAR(600) NOT NULL)");
    // Both letter and length follow from n, so a reader can check a value without a second query:
    // n = 599 gives 600 characters, the column's limit, and n = 600 wraps round to 1.
    database.exec(
        "INSERT INTO angka SELECT seq, REPEAT(CHAR(65 + seq % 26), 1 + seq % 600) FROM seq_1_to_5000");
    database.exec("CREATE TABLE lain (n INT NOT NULL)");
  }

  // Reads one of the session's own counters, so it must run on the connection under test. A failed
  // read records a test failure and gives 0.
  std::uint64_t status_sesi(db::Connection& c, const std::string& nama) {
    auto r = c.fetch_one("SELECT VARIABLE_VALUE AS v FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = ?",
                         {nama});
    EXPECT_TRUE(r) << r.error().message;
    if (!r) return 0;
    auto v = r->get<std::string>("v");
    return v ? std::stoull(*v) : 0;
  }

  TestDatabase database;
};

TEST_F(DbStream, FetchEachHandsOverEveryRowInOrderAndLongValuesWhole) {
  auto conn = database.pool().acquire();
  ASSERT_TRUE(conn) << conn.error().message;
  std::vector<std::pair<std::int64_t, std::size_t>> seen;
  auto r = (*conn)->fetch_each("SELECT n, teks FROM angka WHERE n > ? ORDER BY n", std::vector<db::Param>{db::Param(std::int32_t{10})},
                               [&](const db::Row& row) -> db::Result<void> {
                                 auto n = row.get<std::int32_t>("n");
                                 auto t = row.get<std::string>("teks");
                                 // An error returned here ends the stream and becomes the result
                                 // of fetch_each, so a column that can't be read fails the test
                                 // below.
                                 if (!n || !t) return std::unexpected(db::Error{"bad row", 0});
                                 seen.emplace_back(*n, t->size());
                                 return {};
                               });
  ASSERT_TRUE(r) << r.error().message;
  // The count has to be checked first, since the loop below would pass on an empty list. With n >
  // 10, rows 11 to 5000 remain.
  ASSERT_EQ(seen.size(), 4990u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const std::int64_t n = 11 + static_cast<std::int64_t>(i);
    ASSERT_EQ(seen[i].first, n);
    ASSERT_EQ(seen[i].second, static_cast<std::size_t>(1 + n % 600));  // past the inline buffer too
  }
}

TEST_F(DbStream, AFailingSinkStopsTheStreamAndTheConnectionGoesOn) {
  auto conn = database.pool().acquire();
  ASSERT_TRUE(conn) << conn.error().message;
  int calls = 0;
  auto r = (*conn)->fetch_each("SELECT n FROM angka ORDER BY n", {}, [&](const db::Row&) -> db::Result<void> {
    // Stops at the third of 5000 rows, so most of the result is still unread when the sink gives
    // up.
    if (++calls == 3) return std::unexpected(db::Error{"disk full", 0});
    return {};
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "disk full");
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE((*conn)->broken());
  // Runs on the same connection on purpose: rows left over from the stopped stream would get in
  // the way of this statement.
  auto next = (*conn)->fetch_one("SELECT COUNT(*) AS c FROM angka");
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_EQ(next->get<std::int64_t>("c").value_or(0), 5000);

  auto bad = (*conn)->fetch_each("SELECT nope FROM angka", {}, [](const db::Row&) -> db::Result<void> { return {}; });
  ASSERT_FALSE(bad);
  // Only the start of the message is compared, which leaves the server's wording after "in" open.
  EXPECT_TRUE(bad.error().message.starts_with("Unknown column 'nope' in ")) << bad.error().message;
}

TEST_F(DbStream, ExecuteOnceClosesItsStatementAndDropsAnyResult) {
  auto conn = database.pool().acquire();
  ASSERT_TRUE(conn) << conn.error().message;
  db::Connection& c = **conn;
  const auto closed_before = status_sesi(c, "COM_STMT_CLOSE");
  auto ins = c.execute_once("INSERT INTO lain VALUES (1), (2), (3)");
  ASSERT_TRUE(ins) << ins.error().message;
  EXPECT_EQ(ins->affected_rows, 3u);
  auto sel = c.execute_once("SELECT * FROM angka");  // a result is read and dropped
  ASSERT_TRUE(sel) << sel.error().message;
  // One close for the INSERT and one for the SELECT. The exact count also needs the status query
  // itself to add no close between the two readings.
  EXPECT_EQ(status_sesi(c, "COM_STMT_CLOSE"), closed_before + 2);

  // The cached path keeps its statement open.
  const auto closed_cached = status_sesi(c, "COM_STMT_CLOSE");
  ASSERT_TRUE(c.execute("DELETE FROM lain WHERE n = ?", {std::int32_t{1}}));
  EXPECT_EQ(status_sesi(c, "COM_STMT_CLOSE"), closed_cached);

  auto err = c.execute_once("INSERT INTO tidak_ada VALUES (1)");
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().message, "Table '" + database.name() + ".tidak_ada' doesn't exist");
  EXPECT_FALSE(c.broken());
}

// The order decides the outcome: the snapshot begins while lain is empty, then the plain
// transaction begins, then the row is committed, and only then does each of them read. The plain
// one counts 1, the snapshot 0.
TEST_F(DbStream, ConsistentSnapshotIsTakenAtTheStartNotAtTheFirstRead) {
  // A plain read-only transaction takes its snapshot at its first read, this one at once.
  auto snapshot = database.pool().begin_consistent_snapshot();
  ASSERT_TRUE(snapshot) << snapshot.error().message;
  auto plain = std::thread([&] {
    // Another thread: the pool gives one operation one connection.
    auto tx = database.pool().begin_read_only();
    ASSERT_TRUE(tx) << tx.error().message;
    // A third thread, because this one already holds a connection through tx. The join makes sure
    // the row is stored before tx reads for the first time.
    auto ins = std::thread([&] { ASSERT_TRUE(database.pool().execute("INSERT INTO lain VALUES (7)")); });
    ins.join();
    auto seen = (*tx)->fetch_one("SELECT COUNT(*) AS c FROM lain");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->get<std::int64_t>("c").value_or(-1), 1);
  });
  plain.join();
  auto seen = (*snapshot)->fetch_one("SELECT COUNT(*) AS c FROM lain");
  ASSERT_TRUE(seen) << seen.error().message;
  // The fallback is -1 because 0 is the expected count, and a missing value must not pass for it.
  EXPECT_EQ(seen->get<std::int64_t>("c").value_or(-1), 0);
  auto write = (*snapshot)->execute("INSERT INTO lain VALUES (8)");
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().message, "Cannot execute statement in a READ ONLY transaction");
}

TEST_F(DbStream, DiscardedConnectionIsClosedNotReturned) {
  const auto& pool = database.pool();
  std::uint64_t id = 0;
  // Taken before the acquire. The expected drop by one relies on acquire reusing an open
  // connection; a newly opened one would only bring the count back to this value.
  const auto open_before = pool.stats().open;
  {
    auto conn = pool.acquire();
    ASSERT_TRUE(conn) << conn.error().message;
    // Changes the session's state, which a later user of the same connection would inherit if it
    // went back to the pool.
    ASSERT_TRUE((*conn)->execute_once("SET SESSION sql_mode = 'ANSI'"));
    auto r = (*conn)->fetch_one("SELECT CONNECTION_ID() AS id");
    ASSERT_TRUE(r);
    // The id is accepted as an unsigned or a signed integer, whichever type the row gives.
    if (auto u = r->get<std::uint64_t>("id")) id = *u;
    else id = static_cast<std::uint64_t>(r->get<std::int64_t>("id").value_or(0));
    // The handle is empty from here on, so the id had to be read before. The end of the block then
    // destroys an empty handle, and the count is checked after that.
    conn->discard();
    EXPECT_FALSE(*conn);
  }
  EXPECT_EQ(pool.stats().open, open_before - 1);
  // The server lets go of a closed connection a moment later.
  std::string left;
  // Waits at most about two seconds, 200 rounds of 10 ms, plus the time of the queries, and stops
  // as soon as the id is gone.
  for (int i = 0; i < 200; ++i) {
    left = database.query_value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + std::to_string(id));
    if (left == "0") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(left, "0");
}

}  // namespace

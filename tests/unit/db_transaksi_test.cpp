// The transaction guard and the runner: a transaction that the server ended under a
// statement, or that lost a deadlock, sends nothing more, never commits, and its
// operation runs again.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "db/database.hpp"
#include "db/transaksi.hpp"
#include "support/test_db.hpp"
#include "util/try.hpp"

namespace db = zenvaro::db;
using namespace std::chrono_literals;
using zenvaro::testing::TestDatabase;

namespace {

constexpr unsigned kDeadlock = 1213;

class DbTransaksiTest : public ::testing::Test {
 protected:
  DbTransaksiTest() : database(TestDatabase::Options{.load_defaults = false}) {
    database.exec(
        "CREATE TABLE log (id INT AUTO_INCREMENT PRIMARY KEY, what VARCHAR(40) NOT NULL);"
        "CREATE TABLE stock (id INT PRIMARY KEY, qty INT NOT NULL);"
        "INSERT INTO stock VALUES (1, 100), (2, 100);"
        "CREATE TABLE filler (id INT PRIMARY KEY);"
        // Ends the caller's transaction and then answers rows, as a certification conflict
        // that lands under a prepared SELECT does on a Galera node.
        "CREATE PROCEDURE ends_transaction() BEGIN ROLLBACK; SELECT id FROM stock ORDER BY id; END");
  }

  std::string logged() { return database.query_value("SELECT IFNULL(GROUP_CONCAT(what ORDER BY id), '') FROM log"); }

  static db::Result<void> log(db::Transaction& tx, const std::string& what) {
    return db::discard(tx->execute("INSERT INTO log (what) VALUES (?)", {what}));
  }

  TestDatabase database;
};

// Statements after which the server no longer reports the transaction open, while the
// statement itself succeeded.
struct Ending {
  const char* name;
  std::function<db::Result<void>(db::Transaction&)> run;
};
const Ending kEndings[] = {
    {"a write", [](db::Transaction& tx) { return db::discard(tx->execute("ROLLBACK")); }},
    {"a read of every row",
     [](db::Transaction& tx) -> db::Result<void> {
       auto r = tx->fetch_all("CALL ends_transaction()");
       if (!r) return std::unexpected(r.error());
       return {};
     }},
    {"a read of the first row",
     [](db::Transaction& tx) -> db::Result<void> {
       auto r = tx->fetch_optional("CALL ends_transaction()");
       if (!r) return std::unexpected(r.error());
       return {};
     }},
};

TEST_F(DbTransaksiTest, ATransactionEndedUnderAStatementSendsNothingMoreAndDoesNotCommit) {
  for (const auto& ending : kEndings) {
    SCOPED_TRACE(ending.name);
    database.exec("DELETE FROM log");
    {
      auto tx = database.pool().begin();
      ASSERT_TRUE(tx) << tx.error().message;
      ASSERT_TRUE(log(*tx, "before"));
      EXPECT_FALSE(tx->bentrok());

      // Seen at once when the server reports no transaction after the statement; else
      // (the statement's last part already ran in a new implicit transaction) at the
      // commit, by the missing marker row.
      auto ended = ending.run(*tx);
      if (!ended) {
        EXPECT_EQ(ended.error().code, kDeadlock) << ended.error().message;
        EXPECT_TRUE(tx->bentrok());
        // Once seen, nothing more is sent.
        auto after = log(*tx, "after");
        ASSERT_FALSE(after);
        EXPECT_EQ(after.error().code, kDeadlock);
        auto read = (*tx)->fetch_one("SELECT COUNT(*) AS n FROM log");
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code, kDeadlock);
      } else {
        // Outside a transaction this would autocommit; here it is never committed.
        EXPECT_TRUE(log(*tx, "after"));
      }

      auto c = tx->commit();
      ASSERT_FALSE(c);
      EXPECT_EQ(c.error().code, kDeadlock);
      EXPECT_TRUE(tx->bentrok());
    }
    EXPECT_EQ(logged(), "");

    // The connection goes back to the pool unguarded and clean.
    auto next = database.pool().begin();
    ASSERT_TRUE(next) << next.error().message;
    EXPECT_FALSE(next->bentrok());
    ASSERT_TRUE(log(*next, "next"));
    ASSERT_TRUE(next->commit());
    EXPECT_EQ(logged(), "next");
  }
}

TEST_F(DbTransaksiTest, WhatTheServerRunsAfterEndingTheTransactionUnseenIsNeverCommitted) {
  // The transaction ends between two statements, unseen by the guard (on a Galera node a
  // conflict can end it even in the middle of a statement, whose change then lands
  // after that end). What follows is never committed, and the commit fails as a conflict.
  {
    auto tx = database.pool().begin();
    ASSERT_TRUE(tx) << tx.error().message;
    ASSERT_TRUE(log(*tx, "before"));
    ASSERT_TRUE(tx->conn().run_control("ROLLBACK"));
    (void)log(*tx, "after");
    auto c = tx->commit();
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().code, kDeadlock) << c.error().message;
    EXPECT_TRUE(tx->bentrok());
  }
  EXPECT_EQ(logged(), "");
  // The runner runs such an attempt again.
  int attempts = 0;
  auto r = db::dalam_transaksi(database.pool(), [&](db::Transaction& tx) -> db::Result<void> {
    ZV_TRY_VOID(log(tx, "attempt " + std::to_string(++attempts)));
    if (attempts == 1) ZV_TRY_VOID(tx.conn().run_control("ROLLBACK"));
    return log(tx, "end");
  });
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(logged(), "attempt 2,end");
  // Afterwards the connection autocommits again, and a committed transaction leaves it so.
  ASSERT_TRUE(database.pool().execute("INSERT INTO log (what) VALUES ('plain')"));
  {
    auto tx = database.pool().begin();
    ASSERT_TRUE(tx);
    ASSERT_TRUE(log(*tx, "committed"));
    ASSERT_TRUE(tx->commit());
    ASSERT_TRUE((*tx)->execute("INSERT INTO log (what) VALUES ('after commit')"));
  }
  database.exec("DELETE FROM log WHERE what LIKE 'attempt%' OR what = 'end'");
  EXPECT_EQ(logged(), "plain,committed,after commit");
}

TEST_F(DbTransaksiTest, TheRunnerRunsALostAttemptAgainWhateverTheOperationMadeOfIt) {
  // The first attempt loses its transaction, then carries on (success) or answers a
  // failure of its own (not a deadlock): either way it runs again, and only the second
  // attempt is stored.
  for (bool swallow : {true, false}) {
    SCOPED_TRACE(swallow ? "operation carries on" : "operation answers its own failure");
    database.exec("DELETE FROM log");
    int attempts = 0;
    auto r = db::dalam_transaksi(database.pool(), [&](db::Transaction& tx) -> db::Result<int> {
      ++attempts;
      if (auto w = log(tx, "attempt " + std::to_string(attempts)); !w) return std::unexpected(w.error());
      if (attempts == 1) {
        (void)tx->execute("ROLLBACK");
        (void)log(tx, "after the loss");
        if (!swallow) return std::unexpected(db::Error{"Stok tidak mencukupi", 0});
      }
      return attempts;
    });
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, 2);
    EXPECT_EQ(logged(), "attempt 2");
  }
}

TEST_F(DbTransaksiTest, AnAttemptThatLostADeadlockStopsThereAndRunsAgain) {
  // Another session makes the operation the deadlock's victim (it has written far less):
  // InnoDB rolls the operation's transaction back. The operation ignores the error and
  // writes on; without the guard that write would autocommit.
  std::promise<void> other_may_go;
  std::future<db::Result<void>> other;
  int attempts = 0;
  unsigned first_error = 0;
  auto r = db::dalam_transaksi(database.pool(), [&](db::Transaction& tx) -> db::Result<void> {
    ++attempts;
    if (auto u = tx->execute("UPDATE stock SET qty = qty - 1 WHERE id = 1"); !u) return std::unexpected(u.error());
    if (attempts == 1) {
      other = std::async(std::launch::async, [&]() -> db::Result<void> {
        auto t2 = database.pool().begin();
        if (!t2) return std::unexpected(t2.error());
        if (auto w = (*t2)->execute("INSERT INTO filler SELECT seq FROM seq_1_to_2000"); !w) return std::unexpected(w.error());
        if (auto w = (*t2)->execute("UPDATE stock SET qty = qty - 10 WHERE id = 2"); !w) return std::unexpected(w.error());
        other_may_go.set_value();
        if (auto w = (*t2)->execute("UPDATE stock SET qty = qty - 10 WHERE id = 1"); !w) return std::unexpected(w.error());
        return t2->commit();
      });
      other_may_go.get_future().wait();
      for (int i = 0; i < 500; ++i) {
        if (database.query_value("SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE trx_state = 'LOCK WAIT'") ==
            "1")
          break;
        std::this_thread::sleep_for(10ms);
      }
      auto d = tx->execute("UPDATE stock SET qty = qty - 1 WHERE id = 2");
      first_error = d ? 0 : d.error().code;
      (void)log(tx, "after the deadlock");
      return {};
    }
    if (auto u = tx->execute("UPDATE stock SET qty = qty - 1 WHERE id = 2"); !u) return std::unexpected(u.error());
    return log(tx, "attempt " + std::to_string(attempts));
  });
  ASSERT_TRUE(r) << r.error().message;
  auto o = other.get();
  ASSERT_TRUE(o) << o.error().message;
  EXPECT_EQ(first_error, kDeadlock);
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(logged(), "attempt 2");
  EXPECT_EQ(database.query_value("SELECT GROUP_CONCAT(qty ORDER BY id) FROM stock"), "89,89");
}

TEST_F(DbTransaksiTest, AFailedStatementThatLeavesTheTransactionOpenIsAnOrdinaryFailure) {
  // A duplicate key (no number drawn) fails the statement only: the transaction goes on
  // and commits, and the runner does not repeat an operation that answers it.
  database.exec("INSERT INTO log (id, what) VALUES (1, 'there')");
  int attempts = 0;
  auto r = db::dalam_transaksi(database.pool(), [&](db::Transaction& tx) -> db::Result<void> {
    ++attempts;
    auto dup = tx->execute("INSERT INTO log (id, what) VALUES (1, 'again')");
    EXPECT_FALSE(dup);
    if (dup) return {};
    EXPECT_EQ(dup.error().code, 1062u);
    EXPECT_FALSE(tx.bentrok());
    return log(tx, "after");
  });
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(logged(), "there,after");
}

}  // namespace

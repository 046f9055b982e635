// Test databases on a real MariaDB server.
//
// The server comes from the folder in ZV_TEST_MARIADB_DIR (CTest starts one for the
// whole run); without it, the first call starts a private server for this process in a
// temporary folder, stopped when the process ends.
//
// Set-up failures throw std::runtime_error, which GoogleTest reports as a failed test.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "db/database.hpp"

namespace zenvaro::testing {

struct TestServer {
  std::string host;
  unsigned port = 0;
  std::string socket;
  std::string dir;
};

const TestServer& test_server();

// A MariaDB server of this test's own, for tests that freeze or stop it: never do that
// to test_server(), which the other test programs use at the same time. Started in a
// temporary folder (throws std::runtime_error when it does not start); stopped on
// destruction and removed when the process ends, however it ends.
class PrivateServer {
 public:
  PrivateServer();
  ~PrivateServer();
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;

  const TestServer& server() const { return server_; }
  // mysql://root@127.0.0.1:<port>[/<database>]
  std::string url(std::string_view database = {}) const;
  pid_t pid() const { return pid_; }

  // SIGSTOP, returning once the server is stopped (it then answers nothing while its
  // port still accepts connections), and SIGCONT.
  void freeze();
  void thaw();

 private:
  TestServer server_;
  pid_t pid_ = 0;
  bool frozen_ = false;
};

// A fresh database unique to this process and instance, dropped on destruction.
class TestDatabase {
 public:
  struct Options {
    bool load_defaults = true;  // db/defaults.sql after db/schema.sql
    bool operator==(const Options&) const = default;
  };

  TestDatabase();
  explicit TestDatabase(Options options);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // This program's database for `options`, made on the first call and reset on every
  // later one, so that the schema is made once per program. Hand it back with give_back
  // when done; while it is out, another call makes another database.
  static std::unique_ptr<TestDatabase> borrow(const Options& options);
  // Closes its pool and keeps it for the next borrow (dropped when the process ends).
  static void give_back(std::unique_ptr<TestDatabase> database);

  // Back to what the constructor made, at the cost of what changed since: the pool is
  // closed and the admin session reset (its transaction, locks and variables); tables,
  // views, triggers, routines and events that the schema does not make are dropped; the
  // tables whose rows or auto-increment counter changed are emptied with foreign key
  // checks off, their counters set back, and db/defaults.sql is loaded again. A table of
  // the schema that was altered or dropped makes the whole database again.
  void reset();

  const Options& options() const { return options_; }
  const std::string& name() const { return name_; }
  // mysql://root@127.0.0.1:<port>/<name>
  std::string url() const;
  // Opened on first use with the default pool options.
  const db::Pool& pool();
  // Closes the pool; pool() opens a new one.
  void close_pool();

  // Runs SQL for test set-up over a private admin connection (text protocol,
  // several statements allowed). Throws on failure.
  void exec(std::string_view sql);
  // First column of the first row as text ("" for NULL or no row). Throws on failure.
  std::string query_value(std::string_view sql);
  // KILLs server connection `id` and waits up to 2 s for the server to let go of it (KILL
  // returns before); false when it is still listed.
  bool kill_connection(std::uint64_t id);

 private:
  struct Admin;
  struct Baseline;
  // Creates the database, loads the files and notes the baseline that reset returns to.
  void create();
  void note_baseline();

  Options options_;
  std::string name_;
  std::unique_ptr<Admin> admin_;
  std::unique_ptr<Baseline> baseline_;
  std::mutex pool_mutex_;
  db::Pool pool_;
};

}  // namespace zenvaro::testing

#include "test_db.hpp"

#include <errno.h>
#include <fcntl.h>
#include <mysql.h>
#include <mysqld_error.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace zenvaro::testing {

namespace {

std::string script_path() { return std::string(ZV_SOURCE_DIR) + "/scripts/mariadb.sh"; }

std::string shell_quote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TestServer server_in(const std::string& dir) {
  auto port = read_file(dir + "/port");
  if (!port) throw std::runtime_error("no MariaDB port file in " + dir + " (was it started?)");
  TestServer s;
  s.host = "127.0.0.1";
  s.port = static_cast<unsigned>(std::stoul(*port));
  s.socket = dir + "/mysqld.sock";
  s.dir = dir;
  return s;
}

// Stops the server and removes its folder once this process is gone, however it ends:
// a detached shell waits for the end of a pipe that only this process holds.
void stop_when_process_ends(const std::string& dir) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::string script = script_path();
  const char* argv[] = {"/bin/sh", "-c", "cat >/dev/null; \"$0\" stop \"$1\"; rm -rf -- \"$1\"",
                        script.c_str(), dir.c_str(), nullptr};
  pid_t pid = 0;
  posix_spawn(&pid, "/bin/sh", &actions, &attr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(fds[0]);
  // fds[1] stays open until exit.
}

TestServer start_private_server() {
  char tmpl[] = "/tmp/zvt-mariadb-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("cannot create a temporary folder for MariaDB");
  std::string dir = tmpl;
  // Throw-away data: the fast, non-durable settings.
  std::string cmd = shell_quote(script_path()) + " start --fast " + shell_quote(dir) + " 1>&2";
  int rc = std::system(cmd.c_str());
  stop_when_process_ends(dir);
  if (rc != 0) throw std::runtime_error("could not start MariaDB in " + dir + " (see error.log there)");
  return server_in(dir);
}

void set_up_session(MYSQL* m) {
  static constexpr std::string_view setup =
      "SET time_zone = '+00:00', "
      "sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'PIPES_AS_CONCAT', 'NO_ENGINE_SUBSTITUTION'), "
      "NAMES utf8mb4 COLLATE utf8mb4_unicode_ci";
  if (mysql_real_query(m, setup.data(), setup.size()) != 0)
    throw std::runtime_error(std::string("test session set-up failed: ") + mysql_error(m));
}

std::string program_name() {
  std::string out;
  for (char c : std::string_view(program_invocation_short_name)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
      out += c;
    else if (c >= 'A' && c <= 'Z')
      out += static_cast<char>(c - 'A' + 'a');
    else
      out += '_';
    if (out.size() >= 32) break;
  }
  return out.empty() ? "test" : out;
}

// State letter of a process from /proc/<pid>/stat ('T' when stopped), 0 when unknown.
char process_state(pid_t pid) {
  auto stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return 0;
  auto close_paren = stat->rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 >= stat->size()) return 0;
  return (*stat)[close_paren + 2];
}

}  // namespace

PrivateServer::PrivateServer() : server_(start_private_server()) {
  auto pid_text = read_file(server_.dir + "/mysqld.pid");
  if (!pid_text) throw std::runtime_error("no pid file of the private MariaDB in " + server_.dir);
  pid_ = static_cast<pid_t>(std::stol(*pid_text));
}

PrivateServer::~PrivateServer() {
  thaw();
  std::string cmd = shell_quote(script_path()) + " stop " + shell_quote(server_.dir) + " >/dev/null 2>&1";
  (void)std::system(cmd.c_str());
}

std::string PrivateServer::url(std::string_view database) const {
  std::string u = "mysql://root@" + server_.host + ":" + std::to_string(server_.port);
  if (!database.empty()) u += "/" + std::string(database);
  return u;
}

void PrivateServer::freeze() {
  if (kill(pid_, SIGSTOP) != 0) throw std::runtime_error("cannot stop the private MariaDB");
  frozen_ = true;
  // The signal is delivered asynchronously; wait until the process is stopped.
  for (int i = 0; i < 500; ++i) {
    if (process_state(pid_) == 'T') return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("the private MariaDB did not stop on SIGSTOP");
}

void PrivateServer::thaw() {
  if (!frozen_) return;
  kill(pid_, SIGCONT);
  frozen_ = false;
}

const TestServer& test_server() {
  static const TestServer server = [] {
    const char* dir = std::getenv("ZV_TEST_MARIADB_DIR");
    if (dir && *dir) return server_in(dir);
    return start_private_server();
  }();
  return server;
}

struct TestDatabase::Admin {
  MYSQL* mysql = nullptr;
  ~Admin() {
    if (mysql) mysql_close(mysql);
  }

  [[noreturn]] void fail(std::string_view what) const {
    throw std::runtime_error(std::string(what) + ": " + mysql_error(mysql) + " (" + std::to_string(mysql_errno(mysql)) +
                             ")");
  }

  // Runs every statement of `sql`; returns the rows of the last result, if any.
  std::vector<std::vector<std::string>> run(std::string_view sql, bool empty_ok = false) {
    std::vector<std::vector<std::string>> rows;
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) {
      if (empty_ok && mysql_errno(mysql) == ER_EMPTY_QUERY) return rows;
      fail("test SQL failed");
    }
    for (;;) {
      if (MYSQL_RES* res = mysql_store_result(mysql)) {
        rows.clear();
        unsigned n = mysql_num_fields(res);
        while (MYSQL_ROW r = mysql_fetch_row(res)) {
          unsigned long* len = mysql_fetch_lengths(res);
          std::vector<std::string> row;
          for (unsigned i = 0; i < n; ++i) row.emplace_back(r[i] ? std::string(r[i], len[i]) : std::string());
          rows.push_back(std::move(row));
        }
        mysql_free_result(res);
      } else if (mysql_field_count(mysql) != 0) {
        fail("reading a test result failed");
      }
      int next = mysql_next_result(mysql);
      if (next > 0) fail("test SQL failed");
      if (next < 0) break;
    }
    return rows;
  }

  // Databases left behind by test programs that no longer run.
  void drop_stale_databases() {
    auto rows = run("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE 'zvt\\_%'");
    for (auto& row : rows) {
      const std::string& name = row.at(0);
      auto last = name.rfind('_');
      if (last == std::string::npos || last == 0) continue;
      auto prev = name.rfind('_', last - 1);
      if (prev == std::string::npos) continue;
      std::string pid_text = name.substr(prev + 1, last - prev - 1);
      if (pid_text.empty() || pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
      pid_t pid = static_cast<pid_t>(std::stol(pid_text));
      if (pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
      run("DROP DATABASE IF EXISTS `" + name + "`");
    }
  }
};

TestDatabase::TestDatabase() : TestDatabase(Options{}) {}

TestDatabase::TestDatabase(Options options) : admin_(std::make_unique<Admin>()) {
  static std::atomic<unsigned> counter{0};
  const TestServer& server = test_server();
  name_ = "zvt_" + program_name() + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);

  admin_->mysql = mysql_init(nullptr);
  if (!admin_->mysql) throw std::runtime_error("mysql_init failed");
  mysql_options(admin_->mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  unsigned protocol = MYSQL_PROTOCOL_TCP;
  mysql_options(admin_->mysql, MYSQL_OPT_PROTOCOL, &protocol);
  if (!mysql_real_connect(admin_->mysql, server.host.c_str(), "root", nullptr, nullptr, server.port, nullptr,
                          CLIENT_MULTI_STATEMENTS | CLIENT_FOUND_ROWS))
    admin_->fail("cannot connect to the test server");
  set_up_session(admin_->mysql);

  static std::once_flag cleanup_once;
  std::call_once(cleanup_once, [&] { admin_->drop_stale_databases(); });

  admin_->run("CREATE DATABASE `" + name_ + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
  if (mysql_select_db(admin_->mysql, name_.c_str()) != 0) admin_->fail("cannot select the test database");

  std::vector<std::string> files{"schema.sql"};
  if (options.load_defaults) files.emplace_back("defaults.sql");
  for (const auto& f : files) {
    auto sql = read_file(std::string(ZV_SOURCE_DIR) + "/db/" + f);
    if (!sql || sql->find_first_not_of(" \t\r\n") == std::string::npos) continue;
    try {
      admin_->run(*sql, true);
    } catch (const std::exception& e) {
      std::string message = "loading db/" + f + ": " + e.what();
      try {
        admin_->run("DROP DATABASE IF EXISTS `" + name_ + "`");
      } catch (const std::exception&) {
      }
      throw std::runtime_error(message);
    }
  }
}

TestDatabase::~TestDatabase() {
  pool_ = db::Pool{};
  try {
    admin_->run("DROP DATABASE IF EXISTS `" + name_ + "`");
  } catch (const std::exception& e) {
    fprintf(stderr, "dropping test database %s: %s\n", name_.c_str(), e.what());
  }
}

std::string TestDatabase::url() const {
  const TestServer& s = test_server();
  return "mysql://root@" + s.host + ":" + std::to_string(s.port) + "/" + name_;
}

const db::Pool& TestDatabase::pool() {
  std::lock_guard lock(pool_mutex_);
  if (!pool_) {
    auto p = db::Pool::open(url());
    if (!p) throw std::runtime_error("opening the test pool: " + p.error().message);
    pool_ = std::move(*p);
  }
  return pool_;
}

void TestDatabase::exec(std::string_view sql) { admin_->run(sql); }

std::string TestDatabase::query_value(std::string_view sql) {
  auto rows = admin_->run(sql);
  if (rows.empty() || rows.front().empty()) return {};
  return rows.front().front();
}

}  // namespace zenvaro::testing

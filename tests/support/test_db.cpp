/*
 * Starts or finds a MariaDB server, makes databases on it and brings them back to their first
 * state between tests. The server is settled once per process by test_server; TestDatabase then
 * holds an admin session for schema work and a separate pool for the code under test. Creating a
 * database records digests of its objects, checksums of its rows and its auto-increment counters,
 * and reset compares the present state with that record to undo just the differences. Borrowed
 * databases wait in a process-wide list between uses. The admin session survives the pool, so the
 * pool is closed before databases are reset or dropped.
 */
#include "test_db.hpp"

#include <errno.h>
#include <fcntl.h>
#include <mysql.h>
#include <mysqld_error.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace zenvaro::testing {

namespace {

std::string script_path() { return std::string(ZV_SOURCE_DIR) + "/scripts/mariadb.sh"; }

// Wraps a text in single quotes for /bin/sh. A quote inside closes the quoting, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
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

// Gives nullopt when the file cannot be opened, while an empty file gives an empty string. It
// reads as a stream until the end and asks for no size, so it also works for /proc files, which
// report a size of 0.
std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Describes a server from the files in its folder, without connecting to it. stoul stops at the
// first character that is no digit, so a port file of "3307" with a line break gives 3307; a file
// that starts with no number throws.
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
  // O_CLOEXEC keeps the write end out of programs started later. A server that inherited it would
  // hold the pipe open after this process ended, and the shell would wait for as long as that
  // server ran.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on descriptor 0 does not carry the close-on-exec flag, so the read end becomes the
  // shell's standard input, where cat blocks until the write end closes.
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own takes the shell out of the terminal's foreground group, so a Ctrl-C that
  // ends the tests does not end the clean-up too.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::string script = script_path();
  // The script and the folder are passed as $0 and $1 and not pasted into the command, so they
  // need no shell_quote here.
  const char* argv[] = {"/bin/sh", "-c", "cat >/dev/null; \"$0\" stop \"$1\"; rm -rf -- \"$1\"",
                        script.c_str(), dir.c_str(), nullptr};
  pid_t pid = 0;
  posix_spawn(&pid, "/bin/sh", &actions, &attr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The shell has its own copy of the read end, so this process needs just the write end.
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
  // Comes before the check of rc, so that the folder of a failed start is removed at process end
  // as well.
  stop_when_process_ends(dir);
  if (rc != 0) throw std::runtime_error("could not start MariaDB in " + dir + " (see error.log there)");
  return server_in(dir);
}

// Needed after each connect and each reset of the session, since both bring back the server's
// default variables. CONCAT_WS skips NULL, so an empty sql_mode, made NULL by NULLIF, leaves no
// leading comma: the result is then 'PIPES_AS_CONCAT,NO_ENGINE_SUBSTITUTION'.
void set_up_session(MYSQL* m) {
  static constexpr std::string_view setup =
      "SET time_zone = '+00:00', "
      "sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'PIPES_AS_CONCAT', 'NO_ENGINE_SUBSTITUTION'), "
      "NAMES utf8mb4 COLLATE utf8mb4_unicode_ci";
  if (mysql_real_query(m, setup.data(), setup.size()) != 0)
    throw std::runtime_error(std::string("test session set-up failed: ") + mysql_error(m));
}

// Turns the program's file name into a part of a database name: "Route-Test" gives "route_test".
// The cut at 32 characters leaves room for the prefix, the pid and the counter within the server's
// limit of 64.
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
  // The name in parentheses may itself hold spaces and parentheses, so the last ')' marks its end.
  // In "42 (mariadbd) T 1" that is index 12, and the state letter stands two further on, at 14.
  auto close_paren = stat->rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 >= stat->size()) return 0;
  return (*stat)[close_paren + 2];
}

}  // namespace

// When the pid file is missing the constructor throws and the destructor does not run; the shell
// set up by stop_when_process_ends still stops the server and removes its folder.
PrivateServer::PrivateServer() : server_(start_private_server()) {
  auto pid_text = read_file(server_.dir + "/mysqld.pid");
  if (!pid_text) throw std::runtime_error("no pid file of the private MariaDB in " + server_.dir);
  pid_ = static_cast<pid_t>(std::stol(*pid_text));
}

PrivateServer::~PrivateServer() {
  // A process stopped by SIGSTOP does not act on an ordinary termination signal until it is
  // continued, so it has to run again before the script asks it to stop.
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
  // Set before the wait, so that a freeze that times out and throws still leaves thaw, and with it
  // the destructor, something to continue. The wait lasts up to 500 rounds of 10 ms, about 5 s.
  frozen_ = true;
  // The signal is delivered asynchronously; wait until the process is stopped.
  for (int i = 0; i < 500; ++i) {
    if (process_state(pid_) == 'T') return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("the private MariaDB did not stop on SIGSTOP");
}

// Does nothing unless freeze sent its signal, so it may be called repeatedly.
void PrivateServer::thaw() {
  if (!frozen_) return;
  kill(pid_, SIGCONT);
  frozen_ = false;
}

const TestServer& test_server() {
  // The static is initialised once even when threads call at the same time, so one process does
  // not start two shared servers. If the lambda throws, the static stays unset and the next call
  // tries again. An empty variable counts as none.
  static const TestServer server = [] {
    const char* dir = std::getenv("ZV_TEST_MARIADB_DIR");
    if (dir && *dir) return server_in(dir);
    return start_private_server();
  }();
  return server;
}

// The private session behind exec, query_value and all schema work. It owns its MYSQL handle, and
// its methods throw with the server's message and error number.
struct TestDatabase::Admin {
  MYSQL* mysql = nullptr;
  ~Admin() {
    if (mysql) mysql_close(mysql);
  }

  [[noreturn]] void fail(std::string_view what) const {
    throw std::runtime_error(std::string(what) + ": " + mysql_error(mysql) + " (" + std::to_string(mysql_errno(mysql)) +
                             ")");
  }

  // A new session on the test server, in `database` when one is given.
  void connect(const std::string& database) {
    // The old handle is closed first, as this also serves to replace a broken session. A handle
    // whose connect fails stays in the member, where fail reads its error and the destructor frees
    // it.
    if (mysql) mysql_close(mysql);
    mysql = mysql_init(nullptr);
    if (!mysql) throw std::runtime_error("mysql_init failed");
    const TestServer& server = test_server();
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    unsigned protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(mysql, MYSQL_OPT_PROTOCOL, &protocol);
    // CLIENT_MULTI_STATEMENTS lets a whole SQL file, or the batch that reset builds, go to the
    // server as one query.
    if (!mysql_real_connect(mysql, server.host.c_str(), "root", nullptr, nullptr, server.port, nullptr,
                            CLIENT_MULTI_STATEMENTS | CLIENT_FOUND_ROWS))
      fail("cannot connect to the test server");
    set_up_session(mysql);
    use(database);
  }

  void use(const std::string& database) {
    if (!database.empty() && mysql_select_db(mysql, database.c_str()) != 0) fail("cannot select the test database");
  }

  // The session as a new one: no transaction, locks, variables or temporary tables of
  // before. A session that cannot be reset (broken, or out of sync) is replaced.
  void renew(const std::string& database) {
    if (mysql_reset_connection(mysql) != 0) return connect(database);
    set_up_session(mysql);
    use(database);
  }

  // Runs every statement of `sql`; returns the rows of the last result, if any.
  std::vector<std::vector<std::string>> run(std::string_view sql, bool empty_ok = false) {
    std::vector<std::vector<std::string>> rows;
    // A failure here is one of the first statement; later statements report theirs through
    // mysql_next_result. With empty_ok, a text of nothing but comments counts as success, which
    // lets a defaults file without statements load.
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) {
      if (empty_ok && mysql_errno(mysql) == ER_EMPTY_QUERY) return rows;
      fail("test SQL failed");
    }
    // Every result has to be fetched before the session takes another query. Rows are cleared just
    // when a new result set arrives, so "SELECT 1; SELECT 2" returns 2, while a SELECT followed by
    // an UPDATE still returns the rows of the SELECT.
    for (;;) {
      if (MYSQL_RES* res = mysql_store_result(mysql)) {
        rows.clear();
        unsigned n = mysql_num_fields(res);
        while (MYSQL_ROW r = mysql_fetch_row(res)) {
          unsigned long* len = mysql_fetch_lengths(res);
          std::vector<std::string> row;
          // The lengths are used because a value may contain zero bytes. NULL becomes an empty
          // string and cannot be told from one afterwards.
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

  // The first two columns of each row of `sql`, as a map.
  std::map<std::string, std::string> pairs(std::string_view sql) {
    // A later row with the same key replaces the earlier one, and a row of fewer than two columns
    // throws out_of_range.
    std::map<std::string, std::string> out;
    for (auto& row : run(sql)) out[row.at(0)] = row.at(1);
    return out;
  }

  // Databases left behind by test programs that no longer run.
  void drop_stale_databases() {
    // The pid is read from the end of the name, since the program part may contain underscores
    // too: zvt_route_test_4711_0 gives 4711. Names that do not end in this pattern are left alone.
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
      // Signal 0 only asks whether the process exists. Just ESRCH proves that it is gone; another
      // error, such as EPERM for a process of another user, means that it may still be using its
      // database.
      if (pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
      run("DROP DATABASE IF EXISTS `" + name + "`");
    }
  }
};

namespace {

// Every object of the current database as "<kind> <name>" and a digest of its
// definition; a table's columns, indexes, keys and checks are objects of their own kinds.
constexpr std::string_view kObjectsSql = R"sql(
SELECT CONCAT(CASE TABLE_TYPE WHEN 'VIEW' THEN 'view ' WHEN 'SEQUENCE' THEN 'sequence ' ELSE 'table ' END,
              TABLE_NAME),
       MD5(CONCAT_WS('|', TABLE_TYPE, QUOTE(ENGINE), QUOTE(TABLE_COLLATION), QUOTE(CREATE_OPTIONS), TABLE_COMMENT))
  FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()
UNION ALL
SELECT CONCAT('columns ', TABLE_NAME),
       MD5(GROUP_CONCAT(CONCAT_WS('|', COLUMN_NAME, ORDINAL_POSITION, QUOTE(COLUMN_DEFAULT), IS_NULLABLE, COLUMN_TYPE,
                                  QUOTE(COLLATION_NAME), EXTRA, QUOTE(GENERATION_EXPRESSION), COLUMN_COMMENT)
                        ORDER BY ORDINAL_POSITION SEPARATOR '\n'))
  FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() GROUP BY TABLE_NAME
UNION ALL
SELECT CONCAT('indexes ', TABLE_NAME),
       MD5(GROUP_CONCAT(CONCAT_WS('|', INDEX_NAME, SEQ_IN_INDEX, COLUMN_NAME, NON_UNIQUE, QUOTE(SUB_PART),
                                  QUOTE(COLLATION), INDEX_TYPE, NULLABLE)
                        ORDER BY INDEX_NAME, SEQ_IN_INDEX SEPARATOR '\n'))
  FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() GROUP BY TABLE_NAME
UNION ALL
SELECT CONCAT('keys ', TABLE_NAME),
       MD5(GROUP_CONCAT(CONCAT_WS('|', CONSTRAINT_NAME, ORDINAL_POSITION, COLUMN_NAME, QUOTE(REFERENCED_TABLE_NAME),
                                  QUOTE(REFERENCED_COLUMN_NAME))
                        ORDER BY CONSTRAINT_NAME, ORDINAL_POSITION SEPARATOR '\n'))
  FROM information_schema.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = DATABASE() GROUP BY TABLE_NAME
UNION ALL
SELECT CONCAT('rules ', TABLE_NAME),
       MD5(GROUP_CONCAT(CONCAT_WS('|', CONSTRAINT_NAME, UPDATE_RULE, DELETE_RULE) ORDER BY CONSTRAINT_NAME
                        SEPARATOR '\n'))
  FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = DATABASE() GROUP BY TABLE_NAME
UNION ALL
SELECT CONCAT('checks ', TABLE_NAME),
       MD5(GROUP_CONCAT(CONCAT_WS('|', CONSTRAINT_NAME, CHECK_CLAUSE) ORDER BY CONSTRAINT_NAME SEPARATOR '\n'))
  FROM information_schema.CHECK_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = DATABASE() GROUP BY TABLE_NAME
UNION ALL
SELECT CONCAT('trigger ', TRIGGER_NAME),
       MD5(CONCAT_WS('|', EVENT_OBJECT_TABLE, EVENT_MANIPULATION, ACTION_TIMING, ACTION_ORDER, ACTION_STATEMENT))
  FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()
UNION ALL
SELECT CONCAT(LOWER(ROUTINE_TYPE), ' ', ROUTINE_NAME), MD5(CONCAT_WS('|', QUOTE(ROUTINE_DEFINITION), DTD_IDENTIFIER))
  FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE()
UNION ALL
SELECT CONCAT('event ', EVENT_NAME), MD5(CONCAT_WS('|', EVENT_DEFINITION, STATUS))
  FROM information_schema.EVENTS WHERE EVENT_SCHEMA = DATABASE()
)sql";

// Base table -> its next auto-increment value ("" when it has none).
constexpr std::string_view kCountersSql =
    "SELECT TABLE_NAME, IFNULL(AUTO_INCREMENT, '') FROM information_schema.TABLES "
    "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_TYPE = 'BASE TABLE'";

// Kinds of object that a test may add and reset drops, as DROP names them.
std::optional<std::string_view> droppable(std::string_view kind) {
  // Gives nothing for "columns", "indexes", "keys", "rules" and "checks", which are parts of a
  // table and have no DROP of their own here. The view returned points to a literal, not into the
  // argument, so it stays valid.
  for (std::string_view k : {"table", "view", "sequence", "trigger", "procedure", "function", "event"})
    if (kind == k) return k;
  return std::nullopt;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Doubles backticks inside the name, so that a`b becomes `a``b`.
std::string quoted_name(std::string_view name) {
  std::string out = "`";
  for (char c : name) {
    if (c == '`') out += '`';
    out += c;
  }
  return out + "`";
}

std::string db_file(const std::string& name) {
  auto sql = read_file(std::string(ZV_SOURCE_DIR) + "/db/" + name);
  if (!sql) throw std::runtime_error("cannot read db/" + name);
  return *sql;
}

}  // namespace

// What reset returns to.
struct TestDatabase::Baseline {
  std::map<std::string, std::string> objects;  // kObjectsSql
  // Base table -> the checksum of its rows and its auto-increment counter.
  std::map<std::string, std::pair<std::string, std::string>> tables;
  // Base table -> its auto-increment counter as the schema made it.
  std::map<std::string, std::string> schema_counters;

  // One statement covers all the recorded tables and yields one row for each, keyed
  // "<database>.<table>", which is why the callers deal with a prefix.
  std::string checksum_sql() const {
    std::string sql = "CHECKSUM TABLE ";
    for (auto it = tables.begin(); it != tables.end(); ++it)
      sql += (it == tables.begin() ? "" : ", ") + quoted_name(it->first);
    return sql;
  }
};

TestDatabase::TestDatabase() : TestDatabase(Options{}) {}

TestDatabase::TestDatabase(Options options) : options_(options), admin_(std::make_unique<Admin>()) {
  static std::atomic<unsigned> counter{0};
  // The pid tells processes apart and the atomic counter the instances within one, also across
  // threads. drop_stale_databases takes the pid from this layout, so the two have to change
  // together.
  name_ = "zvt_" + program_name() + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  admin_->connect({});

  static std::once_flag cleanup_once;
  // Runs for the first database of the process. If it throws, the flag stays unset and the next
  // constructor tries again.
  std::call_once(cleanup_once, [&] { admin_->drop_stale_databases(); });

  create();
}

// Serves both the constructor and reset, which calls it after dropping the database. The baseline
// is replaced as a whole, so no entry of the former one survives.
void TestDatabase::create() {
  admin_->run("CREATE DATABASE " + quoted_name(name_) + " CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
  admin_->use(name_);
  baseline_ = std::make_unique<Baseline>();

  std::vector<std::string> files{"schema.sql"};
  if (options_.load_defaults) files.emplace_back("defaults.sql");
  for (const auto& f : files) {
    try {
      auto sql = db_file(f);
      if (sql.find_first_not_of(" \t\r\n") != std::string::npos) admin_->run(sql, true);
      // Read before defaults.sql moves the counters. If defaults.sql adds five rows to a table
      // whose counter starts at 1, the counter ends at 6; reset must go back to 1 so that loading
      // them again gives the same ids.
      if (f == "schema.sql") baseline_->schema_counters = admin_->pairs(kCountersSql);
    } catch (const std::exception& e) {
      std::string message = "loading db/" + f + ": " + e.what();
      try {
        // The destructor does not run when the constructor throws, so the half-made database is
        // dropped here. A failure of the drop is swallowed to let the first error, already saved
        // in message, reach the caller.
        admin_->run("DROP DATABASE IF EXISTS " + quoted_name(name_));
      } catch (const std::exception&) {
      }
      throw std::runtime_error(message);
    }
  }
  baseline_->objects = admin_->pairs(kObjectsSql);
  // Enters the table names first, because checksum_sql builds its list from these keys;
  // note_baseline then fills in the values.
  for (auto& [table, counter] : baseline_->schema_counters) baseline_->tables[table] = {};
  note_baseline();
}

void TestDatabase::note_baseline() {
  auto counters = admin_->pairs(kCountersSql);
  const std::string prefix = name_ + ".";
  for (auto& [qualified, sum] : admin_->pairs(baseline_->checksum_sql())) {
    std::string table = qualified.starts_with(prefix) ? qualified.substr(prefix.size()) : qualified;
    baseline_->tables[table] = {sum, counters[table]};
  }
}

void TestDatabase::reset() {
  // Open transactions of pool connections could hold locks that the statements below would wait
  // for. Renewing the admin session then rolls back its own, so the comparisons see committed
  // data.
  close_pool();
  admin_->renew(name_);
  // A session that the test left behind and that still holds a lock fails the reset in
  // time instead of stalling it.
  admin_->run("SET SESSION lock_wait_timeout = 60, innodb_lock_wait_timeout = 60");

  // Objects: what the test added is dropped; what it changed or dropped makes all again.
  const auto objects = admin_->pairs(kObjectsSql);
  bool changed = false;
  // One missing or different object is enough to rebuild everything. Inserting rows does not lead
  // here, as the digests cover definitions and not the auto-increment counter.
  for (auto& [key, digest] : baseline_->objects) {
    auto it = objects.find(key);
    if (it == objects.end() || it->second != digest) changed = true;
  }
  std::string drops;
  for (auto& [key, digest] : objects) {
    if (baseline_->objects.contains(key)) continue;
    // The key is split at its first space, so an object name may contain spaces itself.
    const std::string_view kind = std::string_view(key).substr(0, key.find(' '));
    const std::string_view object = std::string_view(key).substr(kind.size() + 1);
    // For an added table foo, "table foo" yields a DROP, while "columns foo" falls through both
    // branches because the schema has no such table. An "indexes obat" that was not there before,
    // on a schema table obat, sets changed.
    if (auto k = droppable(kind)) {
      drops += "DROP " + upper(*k) + " IF EXISTS " + quoted_name(object) + ";\n";
    } else if (baseline_->objects.contains("table " + std::string(object))) {
      changed = true;  // a table of the schema got a part it had none of
    }
  }
  if (changed) {
    admin_->run("DROP DATABASE IF EXISTS " + quoted_name(name_));
    // Loads the files and takes a new baseline, so the row comparison below is not needed. The
    // renew after it ends the 60-second timeouts set above.
    create();
    admin_->renew(name_);
    return;
  }

  // Rows: the tables that changed are emptied and their counters set back.
  const auto counters = admin_->pairs(kCountersSql);
  const auto sums = admin_->pairs(baseline_->checksum_sql());
  const std::string prefix = name_ + ".";
  std::string clean;
  for (auto& [table, base] : baseline_->tables) {
    auto sum = sums.find(prefix + table);
    auto counter = counters.find(table);
    const std::string& now_counter = counter == counters.end() ? std::string() : counter->second;
    // Both values must match. A test that inserts a row and deletes it again leaves the checksum
    // as it was but moves the counter, and the next test would then see other ids.
    if (sum != sums.end() && sum->second == base.first && now_counter == base.second) continue;
    clean += "DELETE FROM " + quoted_name(table) + ";\n";
    // The DELETE has to come first, since InnoDB does not set a counter below the ids still
    // present in the table.
    if (const std::string& start = baseline_->schema_counters[table]; !start.empty() && now_counter != start)
      clean += "ALTER TABLE " + quoted_name(table) + " AUTO_INCREMENT = " + start + ";\n";
  }
  // The drops come before the deletes, so that triggers added by the test do not fire while the
  // tables are emptied. With the key checks off, the order among the tables does not matter.
  if (!drops.empty() || !clean.empty())
    admin_->run("SET FOREIGN_KEY_CHECKS = 0;\n" + drops + clean + "SET FOREIGN_KEY_CHECKS = 1");
  if (!clean.empty()) {
    // The file also meets tables that were not emptied and still hold their default rows, so its
    // statements must cope with rows already there. The baseline is taken again because the next
    // reset has to compare with what this load left.
    if (options_.load_defaults) admin_->run(db_file("defaults.sql"), true);
    note_baseline();
  }
  admin_->renew(name_);
}

TestDatabase::~TestDatabase() {
  // Closed first, so that no pool connection holds a lock that the DROP would wait for.
  pool_ = db::Pool{};
  // An exception that left a destructor would end the program, so a failed drop is just reported.
  try {
    admin_->run("DROP DATABASE IF EXISTS " + quoted_name(name_));
  } catch (const std::exception& e) {
    fprintf(stderr, "dropping test database %s: %s\n", name_.c_str(), e.what());
  }
}

namespace {

// Databases given back, for the next borrow; dropped when the process ends.
struct Spares {
  std::mutex mutex;
  std::vector<std::unique_ptr<TestDatabase>> databases;
};

Spares& spares() {
  // Destroyed at normal process exit, which drops the databases kept here. A private server is
  // still up then, since its pipe closes after the static destructors have run.
  static Spares s;
  return s;
}

}  // namespace

std::unique_ptr<TestDatabase> TestDatabase::borrow(const Options& options) {
  Spares& s = spares();
  std::unique_ptr<TestDatabase> database;
  {
    // The lock covers the search and the removal, not the reset, so threads that borrow at the
    // same time do not wait for each other's reset. Once removed from the list, the database
    // belongs to this caller alone.
    std::lock_guard lock(s.mutex);
    auto it = std::find_if(s.databases.begin(), s.databases.end(),
                           [&](const auto& d) { return d->options() == options; });
    if (it != s.databases.end()) {
      database = std::move(*it);
      s.databases.erase(it);
    }
  }
  if (database) {
    try {
      database->reset();
      return database;
    } catch (const std::exception& e) {
      // Made anew below, as when there was none.
      fprintf(stderr, "resetting test database %s: %s\n", database->name().c_str(), e.what());
      // Destroys the object, and so tries to drop its database; the replacement gets a name with a
      // new counter value.
      database.reset();
    }
  }
  return std::make_unique<TestDatabase>(options);
}

// Takes ownership and ignores null. The rows stay as the test left them until the next borrow
// resets them.
void TestDatabase::give_back(std::unique_ptr<TestDatabase> database) {
  if (!database) return;
  database->close_pool();
  Spares& s = spares();
  std::lock_guard lock(s.mutex);
  s.databases.push_back(std::move(database));
}

std::string TestDatabase::url() const {
  const TestServer& s = test_server();
  return "mysql://root@" + s.host + ":" + std::to_string(s.port) + "/" + name_;
}

const db::Pool& TestDatabase::pool() {
  // The mutex makes first use from several threads open one pool. The reference returned is to the
  // member itself, so after close_pool it refers to an empty pool until pool() is called again.
  std::lock_guard lock(pool_mutex_);
  if (!pool_) {
    auto p = db::Pool::open(url());
    if (!p) throw std::runtime_error("opening the test pool: " + p.error().message);
    pool_ = std::move(*p);
  }
  return pool_;
}

void TestDatabase::close_pool() {
  std::lock_guard lock(pool_mutex_);
  pool_ = db::Pool{};
}

void TestDatabase::exec(std::string_view sql) { admin_->run(sql); }

// Of several statements, the last result set counts. NULL, an empty text and no row all give "".
std::string TestDatabase::query_value(std::string_view sql) {
  auto rows = admin_->run(sql);
  if (rows.empty() || rows.front().empty()) return {};
  return rows.front().front();
}

bool TestDatabase::kill_connection(std::uint64_t id) {
  const std::string n = std::to_string(id);
  // The id must not be the admin session's own, which sends both the KILL and the checks after it.
  // An id that the server does not know makes KILL fail, and this throws.
  exec("KILL " + n);
  for (int i = 0; i < 200; ++i) {
    if (query_value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + n) == "0") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace zenvaro::testing

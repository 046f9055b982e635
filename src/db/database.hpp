// MariaDB access: a pool of connections, prepared statements with bound parameters,
// typed rows and an RAII transaction.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zenvaro::db {

// A failure of the client or the server; `message` is the client's own text.
struct Error {
  std::string message;
  unsigned code = 0;  // server or client error number, 0 for our own
};

template <class T>
using Result = std::expected<T, Error>;

// A value bound to a `?` placeholder. monostate binds NULL.
using Param = std::variant<std::monostate, bool, std::int8_t, std::int32_t, std::int64_t, std::uint64_t, double,
                           std::string_view, std::string>;
using Params = std::initializer_list<Param>;

// Optional values bind NULL when empty.
template <class T>
Param opt(const std::optional<T>& v) {
  if (v) return Param(*v);
  return Param(std::monostate{});
}

// Column type as the server reports it.
enum class ColumnKind : std::uint8_t {
  Integer,   // TINYINT..BIGINT, YEAR, BIT
  Float,     // FLOAT (4 bytes)
  Double,    // DOUBLE
  Decimal,   // DECIMAL / NEWDECIMAL
  Text,      // CHAR, VARCHAR, TEXT, ENUM, SET, JSON
  Blob,      // BINARY, VARBINARY, BLOB
  Date,
  Time,
  DateTime,  // DATETIME, TIMESTAMP
  Other,
};

struct Column {
  std::string name;   // as in the SELECT, aliases included
  ColumnKind kind = ColumnKind::Other;
  int server_type = 0;  // enum_field_types
  bool is_unsigned = false;
  unsigned length = 0;    // declared display length (TINYINT(1) -> 1)
  unsigned decimals = 0;  // scale of DECIMAL
  bool first_of_name = true;  // no column before it has its name
};

struct Date {
  int year = 0, month = 0, day = 0;
};
struct Time {
  bool negative = false;
  int hours = 0, minutes = 0, seconds = 0;
  std::uint32_t micros = 0;
};
struct DateTime {
  Date date;
  int hours = 0, minutes = 0, seconds = 0;
  std::uint32_t micros = 0;
};

// Exact decimal as the server sends it ("11.00", "-0.50").
struct Decimal {
  std::string text;
  std::optional<double> to_double() const;  // nearest double; absent when it does not parse
};

// One cell. Integer cells keep their signedness from the column.
using Value = std::variant<std::monostate, std::int64_t, std::uint64_t, float, double, Decimal, std::string, Date,
                           Time, DateTime>;

class Row {
 public:
  Row() = default;
  Row(std::shared_ptr<const std::vector<Column>> columns, std::vector<Value> values);

  std::size_t size() const { return values_.size(); }
  const std::vector<Column>& columns() const { return *columns_; }
  // nullptr when the row has no column of that name (first match wins).
  const Value* find(std::string_view name, const Column** column = nullptr) const;
  const Value& at(std::size_t i) const { return values_.at(i); }
  const Column& column(std::size_t i) const { return columns_->at(i); }

  // Strict typed reads by column name. Fail (with a database error naming the column)
  // when the column is missing, NULL for a non-optional type, or of a type that does
  // not decode as T:
  //   std::string            CHAR/VARCHAR/TEXT/ENUM/SET/JSON and binary strings
  //   std::int8_t/int32_t/int64_t  signed integer columns whose value fits
  //   std::uint64_t          unsigned integer columns
  //   bool                   integer columns (non-zero = true)
  //   double                 FLOAT and DOUBLE
  //   Decimal                DECIMAL
  //   Date / Time / DateTime  the matching temporal columns
  //   std::optional<T>       the same, NULL giving nullopt
  template <class T>
  Result<T> get(std::string_view name) const;
  // The same for a row that is read once: a text or decimal (T std::string, Decimal or
  // their optionals) is moved out, leaving the cell empty.
  template <class T>
  Result<T> take(std::string_view name);

 private:
  std::shared_ptr<const std::vector<Column>> columns_;
  std::vector<Value> values_;
  // Where the next look-up starts: records read their columns mostly in order.
  mutable std::size_t next_ = 0;
};

// Takes one row of a streamed result; a failure stops the stream and is returned.
using RowSink = std::function<Result<void>(const Row&)>;

struct ExecResult {
  std::uint64_t affected_rows = 0;  // matched rows for UPDATE (found-rows flag)
  std::uint64_t last_insert_id = 0;
};

// One open connection. Statements are prepared once per connection and cached.
// Not thread-safe: one user at a time (the pool guarantees that).
class Connection {
 public:
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Result<ExecResult> execute(std::string_view sql, Params params = {});
  Result<ExecResult> execute(std::string_view sql, std::span<const Param> params);
  Result<std::vector<Row>> fetch_all(std::string_view sql, Params params = {});
  Result<std::vector<Row>> fetch_all(std::string_view sql, std::span<const Param> params);
  Result<std::optional<Row>> fetch_optional(std::string_view sql, Params params = {});
  Result<std::optional<Row>> fetch_optional(std::string_view sql, std::span<const Param> params);
  // An error when there is no row.
  Result<Row> fetch_one(std::string_view sql, Params params = {});
  Result<Row> fetch_one(std::string_view sql, std::span<const Param> params);

  // Prepared, run and closed at once, outside the statement cache: for statements whose
  // text changes with their input (IN lists), which would push the fixed ones out.
  Result<std::vector<Row>> fetch_all_once(std::string_view sql, std::span<const Param> params);
  // The same for a statement that may return nothing (any result is read and dropped):
  // statements of an SQL script, each different.
  Result<ExecResult> execute_once(std::string_view sql, std::span<const Param> params = {});
  // Hands the rows to `sink` one by one as they arrive, unbuffered: memory holds one row
  // whatever the result's size. Outside the statement cache, like fetch_all_once. When
  // the sink fails, the rest of the result is read and dropped and its error returned.
  Result<void> fetch_each(std::string_view sql, std::span<const Param> params, const RowSink& sink);

  // Plain statement without parameters and without a result (transaction control).
  Result<void> run_control(std::string_view sql);

  // Waits at most the pool's io_timeout for each read and write.
  bool ping();
  // True after a lost link, a timeout or any other I/O failure: the pool discards it.
  bool broken() const;

  struct Impl;

 private:
  friend class Pool;
  friend class PooledConnection;
  explicit Connection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  bool broken_ = false;
};

class Pool;

// A connection on loan from the pool; goes back when destroyed.
class PooledConnection {
 public:
  PooledConnection() = default;
  PooledConnection(PooledConnection&&) noexcept;
  PooledConnection& operator=(PooledConnection&&) noexcept;
  ~PooledConnection();

  Connection* operator->() const { return conn_.get(); }
  Connection& operator*() const { return *conn_; }
  // False once moved from.
  explicit operator bool() const { return conn_ != nullptr; }
  // Closes the connection instead of handing it back (its session settings are not to
  // reach another user).
  void discard();

  struct Slot;

 private:
  friend class Pool;
  PooledConnection(std::shared_ptr<struct PoolState> pool, std::unique_ptr<Connection> conn, std::shared_ptr<Slot> slot);
  void release();
  std::shared_ptr<struct PoolState> pool_;
  std::unique_ptr<Connection> conn_;
  std::shared_ptr<Slot> slot_;
  int* held_ = nullptr;  // the count of the thread or coroutine that holds it
};

// START TRANSACTION on a pooled connection; rolls back on destruction unless committed.
//
// Guarded: after every statement the server must still report the transaction open. A
// transaction that met a conflict (a deadlock or certification conflict, a transaction
// the server ended under a statement that still succeeded, the duplicate of a document
// number drawn in it) fails that statement with error 1213, sends no further statement
// (each fails at once with 1213) and does not commit (commit() rolls back and fails with
// 1213), so nothing of it is stored outside the transaction.
class Transaction {
 public:
  Transaction(Transaction&&) noexcept = default;
  Transaction& operator=(Transaction&&) noexcept = default;
  ~Transaction();

  Connection& conn() { return *conn_; }
  Connection* operator->() { return &*conn_; }
  Result<void> commit();
  Result<void> rollback();
  // Committed or rolled back.
  bool selesai() const { return done_; }
  // The transaction met a conflict (see above): the operation is to run again.
  bool bentrok() const;
  // A document number drawn in this transaction: a duplicate-key error naming it comes
  // from a writer on another node that drew it too, and counts as a conflict.
  void catat_nomor_dokumen(std::string nomor);

 private:
  friend class Pool;
  explicit Transaction(PooledConnection conn) : conn_(std::move(conn)) {}
  // Ends the guard on the connection, keeping whether it met a conflict.
  void lepas_jaga();
  PooledConnection conn_;
  bool done_ = false;
  bool bentrok_ = false;
};

struct PoolOptions {
  std::size_t min_connections = 3;
  std::size_t max_connections = 25;
  std::chrono::milliseconds acquire_timeout{5000};  // also bounds opening the pool
  std::chrono::milliseconds idle_timeout{10 * 60 * 1000};
  std::chrono::milliseconds max_lifetime{30 * 60 * 1000};
  bool test_before_acquire = true;
  // Longest wait for the server on each read or write of a statement (a statement that
  // streams many rows may take longer in all). A connection that hits it is discarded.
  // The test before hand-out waits only for what is left of `acquire_timeout`.
  std::chrono::milliseconds io_timeout{30000};
  // An operation holds one connection at a time: a thread or a coroutine that already
  // holds one is refused a second (its transaction would not see the other's work, and
  // two such operations can wait on each other for ever). Only the pool's own tests
  // turn it off.
  bool one_per_thread = true;
};

// Shared handle; copies refer to the same pool. Every connection is opened with the
// found-rows flag, utf8mb4, time zone +00:00 and PIPES_AS_CONCAT,NO_ENGINE_SUBSTITUTION
// added to the server's SQL mode.
class Pool {
 public:
  Pool() = default;
  // Opens the standing connections within `acquire_timeout`, or fails with the
  // client's error (unreachable server, refused login, unknown database, bad URL).
  static Result<Pool> open(std::string_view url, PoolOptions options = {});

  // Waits up to `acquire_timeout` for a connection.
  Result<PooledConnection> acquire() const;
  // A write transaction, with autocommit off until it ends and a marker row checked at
  // its commit, so that nothing the server runs after ending it under a statement (as a
  // Galera conflict can) is ever committed.
  Result<Transaction> begin() const;
  // START TRANSACTION READ ONLY: several reads that see one consistent snapshot.
  Result<Transaction> begin_read_only() const;
  // START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY: the snapshot is taken at the
  // start, not at the first read, so every table is read as of one moment.
  Result<Transaction> begin_consistent_snapshot() const;
  // A transaction at READ COMMITTED: a locking read locks only rows that exist, and
  // every read sees what was committed before it.
  Result<Transaction> begin_read_committed() const;

  // One statement on whichever connection the pool hands out.
  Result<ExecResult> execute(std::string_view sql, Params params = {}) const;
  Result<std::vector<Row>> fetch_all(std::string_view sql, Params params = {}) const;
  Result<std::optional<Row>> fetch_optional(std::string_view sql, Params params = {}) const;
  Result<Row> fetch_one(std::string_view sql, Params params = {}) const;

  // Closes idle and aged connections and tops the pool up to its minimum. Safe to
  // call from any thread; start-up calls it periodically.
  void maintain() const;

  struct Stats {
    std::size_t open = 0, idle = 0, in_use = 0;
  };
  Stats stats() const;

  explicit operator bool() const { return state_ != nullptr; }

 private:
  Result<Transaction> begin_with(std::string_view statement) const;
  Result<Transaction> begin_writing(bool read_committed) const;
  std::shared_ptr<struct PoolState> state_;
};

// Where a repository runs its statements: the pool (each statement on whichever
// connection it hands out) or one held connection or transaction. Borrowed: it must
// not outlive what it was made from.
//
//   db::Result<void> f(db::Executor sql, ...);
//   f(pool, ...);  f(tx, ...);
class Executor {
 public:
  Executor(const Pool& pool) : pool_(&pool) {}
  Executor(Connection& conn) : conn_(&conn) {}
  Executor(Transaction& tx) : conn_(&tx.conn()) {}
  Executor(const PooledConnection& conn) : conn_(&*conn) {}

  Result<ExecResult> execute(std::string_view sql, Params params = {}) const;
  Result<ExecResult> execute(std::string_view sql, std::span<const Param> params) const;
  Result<std::vector<Row>> fetch_all(std::string_view sql, Params params = {}) const;
  Result<std::vector<Row>> fetch_all(std::string_view sql, std::span<const Param> params) const;
  Result<std::optional<Row>> fetch_optional(std::string_view sql, Params params = {}) const;
  Result<std::optional<Row>> fetch_optional(std::string_view sql, std::span<const Param> params) const;
  // An error when there is no row.
  Result<Row> fetch_one(std::string_view sql, Params params = {}) const;
  Result<Row> fetch_one(std::string_view sql, std::span<const Param> params) const;
  // Connection::fetch_all_once, execute_once and fetch_each on the executor's connection.
  Result<std::vector<Row>> fetch_all_once(std::string_view sql, std::span<const Param> params) const;
  Result<ExecResult> execute_once(std::string_view sql, std::span<const Param> params = {}) const;
  Result<void> fetch_each(std::string_view sql, std::span<const Param> params, const RowSink& sink) const;

 private:
  template <class F>
  auto run(F&& f) const -> decltype(f(std::declval<Connection&>()));
  const Pool* pool_ = nullptr;
  Connection* conn_ = nullptr;
};

// Drops the counts of a write.
inline Result<void> discard(Result<ExecResult> r) {
  if (!r) return std::unexpected(std::move(r.error()));
  return {};
}

// Parts of a mysql:// URL, percent-decoded.
struct ConnectOptions {
  std::string host = "127.0.0.1";
  unsigned port = 3306;
  std::string user;
  std::optional<std::string> password;
  std::string database;
  std::string socket;  // from ?socket=
};
Result<ConnectOptions> parse_url(std::string_view url);

}  // namespace zenvaro::db

// Internal: the MariaDB Connector/C side of a Connection, shared by the pool.
#pragma once

#include <mysql.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "db/database.hpp"
#include "db/fiber.hpp"

namespace zenvaro::db {

using Clock = std::chrono::steady_clock;

// True for errors after which the connection cannot be trusted any more.
bool is_connection_lost(unsigned code);

using Millis = std::chrono::milliseconds;

struct Connection::Impl {
  // A prepared statement with its bind buffers.
  struct Stmt {
    Impl* owner = nullptr;
    MYSQL_STMT* handle = nullptr;
    unsigned param_count = 0;
    std::uint64_t last_use = 0;
    std::vector<MYSQL_BIND> params;
    std::vector<unsigned long> param_lengths;
    std::vector<signed char> param_bools;

    // Result side, rebuilt when the server reports different metadata.
    struct Cell {
      union {
        std::int64_t i;
        float f;
        double d;
        MYSQL_TIME t;
      } v{};
      std::unique_ptr<char[]> buf;
      unsigned long capacity = 0;
      unsigned long length = 0;
      my_bool is_null = 0;
      my_bool error = 0;
    };
    std::shared_ptr<const std::vector<Column>> columns;
    std::vector<MYSQL_BIND> results;
    std::vector<Cell> cells;

    ~Stmt();
  };

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };

  // The guard of a transaction of ours (Transaction sets it at its start): every
  // statement must leave the server reporting the transaction open. On a Galera node a
  // certification conflict can end a transaction while a prepared SELECT runs, and the
  // SELECT still succeeds; what follows would then autocommit statement by statement.
  struct Guard {
    bool on = false;
    // The transaction is gone or doomed (a deadlock, a conflict, a duplicate of a number
    // drawn in it): no further statement of it is sent, and it cannot commit.
    bool conflict = false;
    std::vector<std::string> numbers;  // document numbers drawn in the transaction
  };

  MYSQL* mysql = nullptr;
  Guard guard;
  // A write transaction of ours runs with autocommit off and a marker row of its own (in
  // the session's temporary table zv_penanda, inserted first and deleted last). When the
  // server ends the transaction under a statement (a Galera conflict can, even in the
  // middle of a statement whose change then lands after that end), whatever the server
  // runs afterwards goes into a new implicit transaction that is never committed, and
  // the marker missing at the commit shows the loss.
  bool tanpa_autocommit = false;
  bool ada_penanda = false;  // zv_penanda exists on this connection
  // What a coroutine waits on for this connection's socket.
  SocketWatch watch;
  std::unordered_map<std::string, std::unique_ptr<Stmt>, Hash, std::equal_to<>> cache;
  std::uint64_t tick = 0;
  // Longest wait for the server on one read or one write of a statement.
  Millis io_timeout{30000};
  // No wait goes past this (the deadline of opening the connection).
  Clock::time_point wait_limit = Clock::time_point::max();
  // A ping sent by send_ping whose answer has not been read: what the client asked to
  // wait for (0 once it is done) and its result.
  struct SentPing {
    int status = 0;
    int ret = 0;
  };
  std::optional<SentPing> sent_ping;
  // Reads the answer of a ping sent ahead; true when it succeeded.
  bool finish_ping();

  ~Impl();

  // Connects and sets the session up; fails when `deadline` passes first (connect,
  // handshake and session set-up are all bounded by it). Statements afterwards wait at
  // most `io_timeout` for each read or write.
  static Result<std::unique_ptr<Connection>> open(const ConnectOptions& options, Clock::time_point deadline,
                                                  Millis io_timeout);
  // The test before hand-out: a ping whose reads and writes each wait at most `budget`.
  // Any failure marks the connection broken. A ping sent ahead by send_ping is finished
  // instead of a new one.
  static bool ping(Connection& c, Millis budget);
  // Sends the test's ping without waiting for its answer, which ping() (or closing the
  // connection) then reads: the round trip runs while the connection's next user is
  // still on its way. Never waits.
  static void send_ping(Connection& c, Millis budget);
  // Server status says a transaction is open.
  static bool in_transaction(const Connection& c);
  static Impl& of(Connection& c) { return *c.impl_; }
  static void mark_broken(Connection& c) { c.broken_ = true; }
  // After a write transaction: whatever is open rolled back, autocommit on again; false
  // (and the connection marked broken) when that fails.
  static bool pulihkan_sesi(Connection& c);
  // The failure of a transaction that the server ended under one of its statements.
  static Error transaksi_hilang();

  // The client closed its end after an I/O failure (a timeout included): nothing more
  // can be sent on this connection.
  bool link_lost() const;
  // The read and write deadlines of the connection's socket from now on.
  void set_io_timeouts(Millis read, Millis write);

  // Runs a Connector/C call in its non-blocking form: `start`, then for as long as it
  // asks to wait, the wait (on the socket, up to the client's timeout) and `cont`. In a
  // coroutine the wait suspends it; on a plain thread it blocks.
  template <class R, class H, class... A>
  R call(int (*start)(R*, H*, A...), int (*cont)(R*, H*, int), H* handle, std::type_identity_t<A>... args) {
    R ret{};
    int status = start(&ret, handle, args...);
    while (status != 0) status = cont(&ret, handle, await(status));
    // After a failure (a timeout included) the client has closed its socket.
    if (link_lost()) watch.close();
    return ret;
  }
  // Waits as the client asks (MYSQL_WAIT_* bits); returns what happened.
  int await(int status);

  Error client_error() const;

  // The guard's checks around a statement: refused() before it is sent (set when the
  // transaction already met a conflict), after_ok() once it has succeeded (the
  // transaction must still be open), after_error() on its failure (a deadlock, the
  // duplicate of a drawn number, or any other server error that took the transaction
  // with it counts as a conflict, returned as error 1213).
  std::optional<Error> refused() const;
  std::optional<Error> after_ok();
  Error after_error(Error e);
  Result<Stmt*> prepare(std::string_view sql);
  // A statement of its own, closed when the pointer goes; the cache is not touched.
  Result<std::unique_ptr<Stmt>> prepare_uncached(std::string_view sql);
  Result<void> run(Stmt& stmt, std::span<const Param> params);
  // prepare + run; a read-only statement whose result columns changed is prepared anew.
  Result<Stmt*> prepare_and_run(std::string_view sql, std::span<const Param> params);
  // Reads up to `limit` rows of the current result into `out`, then frees the result.
  Result<void> read_rows(Stmt& stmt, std::vector<Row>& out, std::size_t limit);
  // Hands every row of the current result to `sink` as it is fetched, then frees the
  // result; a failing sink stops the walk and its error is returned.
  using RowTaker = std::function<Result<void>(Row&)>;
  Result<void> each_row(Stmt& stmt, const RowTaker& sink, std::size_t limit = static_cast<std::size_t>(-1));
  void finish(Stmt& stmt);
  Error stmt_error(Stmt& stmt);
};

}  // namespace zenvaro::db

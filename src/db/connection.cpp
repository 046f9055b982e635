// One MariaDB connection: session set-up, statement cache, parameter and result binding.
#include <errmsg.h>
#include <mysqld_error.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <mutex>

#include "db/connection_impl.hpp"

// After mysql.h, which it needs: the socket's live deadlines (see set_io_timeouts).
#include <ma_pvio.h>

namespace zenvaro::db {

namespace {

// Limit on the prepared statements one connection keeps open on the server; prepare closes the
// least recently used one when it is reached.
constexpr std::size_t kMaxCachedStatements = 256;
// Most strings fit here; longer ones are read with mysql_stmt_fetch_column.
constexpr unsigned long kInlineString = 256;
// A DECIMAL has at most 65 digits, so with sign, point and leading zero its text stays below this
// size.
constexpr unsigned long kInlineDecimal = 80;

// Runs once on every new connection. CONCAT_WS skips the NULL, so an empty
// server mode does not leave a leading comma.
constexpr std::string_view kSessionSetup =
    "SET time_zone = '+00:00', "
    "sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'PIPES_AS_CONCAT', 'NO_ENGINE_SUBSTITUTION'), "
    "NAMES utf8mb4 COLLATE utf8mb4_unicode_ci";

// The code is one that is_connection_lost accepts, so callers treat this error like a loss
// reported by the client itself.
Error lost_error() { return Error{"connection to the database was lost", CR_SERVER_GONE_ERROR}; }

// Failures of a guarded transaction (connection_impl.hpp), numbered as a deadlock so that
// the transaction runner rolls back and runs the operation again.
Error transaction_lost() {
  return Error{"transaction ended by the database before its commit (conflict with a concurrent write); "
               "try restarting transaction",
               ER_LOCK_DEADLOCK};
}
Error after_conflict() {
  return Error{"transaction already rolled back after a conflict; statement not sent", ER_LOCK_DEADLOCK};
}

// Errors of the server, as opposed to the client's own (2000-2999) and ours (0).
bool server_error(unsigned code) { return code >= 1000 && (code < 2000 || code >= 3000); }

ColumnKind kind_of(const MYSQL_FIELD& f) {
  switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
    case MYSQL_TYPE_BIT:
      return ColumnKind::Integer;
    case MYSQL_TYPE_FLOAT:
      return ColumnKind::Float;
    case MYSQL_TYPE_DOUBLE:
      return ColumnKind::Double;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
      return ColumnKind::Decimal;
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET:
    case MYSQL_TYPE_JSON:
      // Text and binary columns share these type codes. Character set 63 is MySQL's binary one,
      // and it is what tells a BLOB from a TEXT, or BINARY from CHAR.
      return f.charsetnr == 63 ? ColumnKind::Blob : ColumnKind::Text;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
      return ColumnKind::Date;
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_TIME2:
      return ColumnKind::Time;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_DATETIME2:
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_TIMESTAMP2:
      return ColumnKind::DateTime;
    default:
      return ColumnKind::Other;
  }
}

bool is_unsigned_field(const MYSQL_FIELD& f) {
  // BIT values are read as unsigned numbers.
  return f.type == MYSQL_TYPE_BIT || (kind_of(f) == ColumnKind::Integer && (f.flags & UNSIGNED_FLAG) != 0);
}

// Compares the layout remembered from the last execution with that of the current one. When they
// agree, each_row reuses the buffers; a changed type, width or name, for instance after an ALTER
// TABLE, leads to rebuild_results.
bool same_columns(const std::vector<Column>* cols, const MYSQL_FIELD* fields, unsigned n) {
  if (!cols || cols->size() != n) return false;
  for (unsigned i = 0; i < n; ++i) {
    const Column& c = (*cols)[i];
    const MYSQL_FIELD& f = fields[i];
    if (c.server_type != static_cast<int>(f.type) || c.kind != kind_of(f) || c.is_unsigned != is_unsigned_field(f) ||
        c.length != f.length || c.decimals != f.decimals ||
        std::string_view(c.name) != std::string_view(f.name, f.name_length))
      return false;
  }
  return true;
}

// Maps the type codes with a suffix or prefix to the plain ones for binding. The value is received
// in a MYSQL_TIME either way.
enum_field_types temporal_buffer_type(enum_field_types t) {
  switch (t) {
    case MYSQL_TYPE_NEWDATE:
      return MYSQL_TYPE_DATE;
    case MYSQL_TYPE_TIME2:
      return MYSQL_TYPE_TIME;
    case MYSQL_TYPE_DATETIME2:
      return MYSQL_TYPE_DATETIME;
    case MYSQL_TYPE_TIMESTAMP2:
      return MYSQL_TYPE_TIMESTAMP;
    default:
      return t;
  }
}

void rebuild_results(Connection::Impl::Stmt& s, const MYSQL_FIELD* fields, unsigned n) {
  // A new vector is made instead of changing the old one, because rows handed out earlier may
  // still share the old column list.
  auto cols = std::make_shared<std::vector<Column>>();
  cols->reserve(n);
  s.cells.clear();
  // The cells get their final number before any address is taken. The binds below point into them,
  // so resizing this vector later would leave the client writing to freed memory.
  s.cells.resize(n);
  s.results.assign(n, MYSQL_BIND{});
  for (unsigned i = 0; i < n; ++i) {
    const MYSQL_FIELD& f = fields[i];
    Column c;
    c.name.assign(f.name, f.name_length);
    c.kind = kind_of(f);
    c.server_type = static_cast<int>(f.type);
    c.is_unsigned = is_unsigned_field(f);
    c.length = static_cast<unsigned>(f.length);
    c.decimals = f.decimals;
    // Marks duplicates: in SELECT a.id, b.id the first id gets true and the second false.
    c.first_of_name = std::none_of(cols->begin(), cols->end(), [&](const Column& e) { return e.name == c.name; });

    auto& cell = s.cells[i];
    MYSQL_BIND& b = s.results[i];
    b.length = &cell.length;
    b.is_null = &cell.is_null;
    b.error = &cell.error;
    auto use_buffer = [&](enum_field_types type, unsigned long cap) {
      cell.buf = std::make_unique<char[]>(cap);
      cell.capacity = cap;
      b.buffer_type = type;
      b.buffer = cell.buf.get();
      b.buffer_length = cap;
    };
    if (f.type == MYSQL_TYPE_NULL) {
      b.buffer_type = MYSQL_TYPE_NULL;
    } else if (f.type == MYSQL_TYPE_BIT) {
      // A BIT column holds at most 64 bits, so 8 bytes take any value; each_row puts them together
      // as a number.
      use_buffer(MYSQL_TYPE_BLOB, 8);
    } else {
      switch (c.kind) {
        case ColumnKind::Integer:
          // Integers of every width are fetched as 64 bits and the client widens them, so a single
          // buffer type serves TINYINT as well as BIGINT. The flag below decides whether they are
          // widened with or without a sign.
          b.buffer_type = MYSQL_TYPE_LONGLONG;
          b.buffer = &cell.v.i;
          b.is_unsigned = c.is_unsigned;
          break;
        case ColumnKind::Float:
          b.buffer_type = MYSQL_TYPE_FLOAT;
          b.buffer = &cell.v.f;
          break;
        case ColumnKind::Double:
          b.buffer_type = MYSQL_TYPE_DOUBLE;
          b.buffer = &cell.v.d;
          break;
        case ColumnKind::Decimal:
          use_buffer(MYSQL_TYPE_STRING, kInlineDecimal);
          break;
        case ColumnKind::Text:
          use_buffer(MYSQL_TYPE_STRING, kInlineString);
          break;
        case ColumnKind::Blob:
        case ColumnKind::Other:
          use_buffer(MYSQL_TYPE_BLOB, kInlineString);
          break;
        case ColumnKind::Date:
        case ColumnKind::Time:
        case ColumnKind::DateTime:
          b.buffer_type = temporal_buffer_type(f.type);
          b.buffer = &cell.v.t;
          break;
      }
    }
    cols->push_back(std::move(c));
  }
  s.columns = std::move(cols);
}

}  // namespace

// Decides whether an error ends the use of the connection: on true, the callers mark it broken and
// later statements are refused with lost_error. Other errors, such as a duplicate key, leave it
// usable.
bool is_connection_lost(unsigned code) {
  switch (code) {
    // Client-side failures of the link or of the protocol stream (a read or write
    // timeout is reported as CR_SERVER_LOST): what the server has seen is unknown.
    case CR_UNKNOWN_ERROR:
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_SERVER_GONE_ERROR:
    case CR_OUT_OF_MEMORY:
    case CR_SERVER_HANDSHAKE_ERR:
    case CR_SERVER_LOST:
    case CR_COMMANDS_OUT_OF_SYNC:
    case CR_NET_PACKET_TOO_LARGE:
    case CR_SSL_CONNECTION_ERROR:
    case CR_MALFORMED_PACKET:
    case CR_SERVER_LOST_EXTENDED:
    case CR_STMT_CLOSED:
    case CR_ERR_NET_READ:
    case CR_ERR_NET_WRITE:
    case CR_ERR_NET_UNCOMPRESS:
    case ER_SERVER_SHUTDOWN:
    case ER_CONNECTION_KILLED:
      return true;
    default:
      // Network errors the server reports before it drops the connection.
      return code >= ER_ABORTING_CONNECTION && code <= ER_NET_WRITE_INTERRUPTED;
  }
}

// Closing the statement talks to the server through the owner, so a Stmt has to go before its Impl
// closes the connection. A Stmt whose initialisation failed has no handle and needs no closing.
Connection::Impl::Stmt::~Stmt() {
  if (handle) (void)owner->call(mysql_stmt_close_start, mysql_stmt_close_cont, handle);
}

Connection::Impl::~Impl() {
  if (mysql && sent_ping) (void)finish_ping();  // the client takes one call at a time
  cache.clear();  // statements go before their connection
  // Nothing to close when mysql_init failed in open and this object is dropped on the early
  // return.
  if (!mysql) return;
  // mysql_close yields no result, so its start and continue steps are driven by hand here: each
  // non-zero status names what the client waits for, and await supplies what happened.
  int status = mysql_close_start(mysql);
  while (status != 0) status = mysql_close_cont(mysql, await(status));
  mysql = nullptr;  // freed by the client
  watch.close();
}

// Waits for the socket events the client asks for, for the shorter of its own timeout and the time
// left until wait_limit. With 2000 ms from the client and 500 ms left it waits 500 ms; without a
// client timeout the remaining time is used alone. A deadline already passed gives 0, so nothing
// is waited for. The rounding up keeps a remainder below one millisecond from becoming a zero
// wait.
int Connection::Impl::await(int status) {
  long long timeout = (status & MYSQL_WAIT_TIMEOUT) ? mysql_get_timeout_value_ms(mysql) : -1;
  if (wait_limit != Clock::time_point::max()) {
    const long long left = std::max<long long>(0, std::chrono::ceil<Millis>(wait_limit - Clock::now()).count());
    if (timeout < 0 || left < timeout) timeout = left;
    // The client may not have asked for a timeout, so the flag is added; otherwise the limit would
    // not be among the awaited events.
    status |= MYSQL_WAIT_TIMEOUT;
  }
  return watch.wait(mysql_get_socket(mysql), status, static_cast<int>(std::min<long long>(timeout, INT_MAX)));
}

bool Connection::Impl::link_lost() const {
  // Connector/C closes and forgets its socket (end_server) after every failed read or
  // write, timeouts included, also where it reports nothing (freeing a result).
  return mysql->net.pvio == nullptr;
}

void Connection::Impl::set_io_timeouts(Millis read, Millis write) {
  // mysql_options sets the deadlines only for the next connect; the live values are the
  // socket's (milliseconds, one read or one write each), in the pvio of the public
  // plugin interface (ma_pvio.h). Connector/C 3.3 waits once per read with that value and
  // does not retry a timed-out read (measured: a 2 s read timeout on a frozen server
  // fails after 2.0 s, not 3 x 2 s as libmysqlclient documents), so no factor is applied.
  MARIADB_PVIO* pvio = mysql->net.pvio;
  // Without a socket the link is already gone; broken() reports that, so there is nothing to set.
  if (!pvio) return;
  // Kept between 1 and INT_MAX, so that a spent budget still becomes a short deadline and a long
  // one does not overflow the int.
  auto ms = [](Millis d) { return static_cast<int>(std::clamp<Millis::rep>(d.count(), 1, INT_MAX)); };
  pvio->timeout[PVIO_READ_TIMEOUT] = ms(read);
  pvio->timeout[PVIO_WRITE_TIMEOUT] = ms(write);
}

Error Connection::Impl::client_error() const {
  return Error{mysql_error(mysql), mysql_errno(mysql)};
}

Error Connection::Impl::stmt_error(Stmt& s) {
  unsigned code = mysql_stmt_errno(s.handle);
  // Some failures are recorded on the connection and not on the statement, so an empty statement
  // error falls back to the connection's.
  if (code == 0) return client_error();
  return Error{mysql_stmt_error(s.handle), code};
}

// Connects, sets up the session and returns the connection ready for statements. One deadline
// covers the whole sequence, and each step gets what the earlier ones left over. On an early
// return the unique_ptr destroys the half-built Impl, which closes whatever was opened.
Result<std::unique_ptr<Connection>> Connection::Impl::open(const ConnectOptions& o, Clock::time_point deadline,
                                                           Millis io_timeout) {
  // Library initialisation is not thread-safe, and mysql_init would otherwise trigger it on its
  // own, possibly from several threads opening connections at the same time.
  static std::once_flag library_once;
  std::call_once(library_once, [] { mysql_library_init(0, nullptr, nullptr); });

  auto remaining = [&] { return std::chrono::duration_cast<Millis>(deadline - Clock::now()); };
  auto left = remaining();
  if (left.count() <= 0) return std::unexpected(Error{"timed out while connecting to the database", 0});

  auto impl = std::make_unique<Impl>();
  impl->io_timeout = io_timeout;
  impl->wait_limit = deadline;
  impl->mysql = mysql_init(nullptr);
  if (!impl->mysql) return std::unexpected(Error{"out of memory while connecting to the database", CR_OUT_OF_MEMORY});
  MYSQL* m = impl->mysql;

  // The client takes whole seconds here (0 would mean no limit), rounded up; the waits
  // themselves end at the deadline (wait_limit). The connect timeout bounds the TCP
  // connect and the server's greeting; the read and write timeouts bound the rest of
  // the handshake. Setting them also makes the client wait on its socket with a
  // deadline, which set_io_timeouts then adjusts.
  unsigned timeout_s = static_cast<unsigned>(std::max<long long>(1, (left.count() + 999) / 1000));
  // A silent reconnect would lose the session set-up, the prepared statements and any open
  // transaction while the caller carries on unaware.
  my_bool reconnect = 0;
  // Set explicitly, because the client would otherwise choose the Unix socket by itself for the
  // host name localhost.
  unsigned protocol = o.socket.empty() ? MYSQL_PROTOCOL_TCP : MYSQL_PROTOCOL_SOCKET;
  // Worked out above: 2300 ms left gives (2300 + 999) / 1000 = 3 seconds, and 10 ms gives 1.
  mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout_s);
  mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &timeout_s);
  mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &timeout_s);
  mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  mysql_options(m, MYSQL_OPT_RECONNECT, &reconnect);
  mysql_options(m, MYSQL_OPT_PROTOCOL, &protocol);
  // Every call goes through its non-blocking form (call), which needs this first.
  if (mysql_options(m, MYSQL_OPT_NONBLOCK, 0) != 0)
    return std::unexpected(Error{"out of memory while connecting to the database", CR_OUT_OF_MEMORY});

  const char* password = o.password ? o.password->c_str() : nullptr;
  // An empty name becomes null, so the session starts without a default database instead of asking
  // for one with an empty name.
  const char* database = o.database.empty() ? nullptr : o.database.c_str();
  const char* socket = o.socket.empty() ? nullptr : o.socket.c_str();
  // CLIENT_FOUND_ROWS makes affected_rows count the rows an UPDATE matched, not those it changed:
  // setting a row to the value it already has reports 1, not 0. Code that tests for "not found" by
  // a zero count depends on this.
  if (!impl->call(mysql_real_connect_start, mysql_real_connect_cont, m, o.host.c_str(), o.user.c_str(), password,
                  database, o.port, socket, static_cast<unsigned long>(CLIENT_FOUND_ROWS)))
    return std::unexpected(impl->client_error());
  // The session set-up gets what is left of the deadline, statements the I/O timeout.
  impl->set_io_timeouts(std::max(remaining(), Millis(1)), std::max(remaining(), Millis(1)));
  // A failure here gives up the whole connection, so none is handed out with a different time
  // zone, SQL mode or character set.
  if (impl->call(mysql_real_query_start, mysql_real_query_cont, m, kSessionSetup.data(),
                 static_cast<unsigned long>(kSessionSetup.size())) != 0)
    return std::unexpected(impl->client_error());
  impl->set_io_timeouts(io_timeout, io_timeout);
  // The connect deadline ends here. Left in place, it would cut off later statements as soon as it
  // had passed.
  impl->wait_limit = Clock::time_point::max();
  return std::unique_ptr<Connection>(new Connection(std::move(impl)));
}

// Asked before each statement. After a conflict the server has already rolled back, so a further
// statement would run outside the transaction and could be stored on its own; it is held back
// until the guard is reset.
std::optional<Error> Connection::Impl::refused() const {
  if (guard.on && guard.conflict) return after_conflict();
  return std::nullopt;
}

// Checks after a successful statement that the guarded transaction still exists, using the status
// flags of the server's latest reply. A cleared flag means the transaction ended unasked, so the
// success is turned into a deadlock error. Call it after the result has been read to its end,
// since the last packet brings the final status.
std::optional<Error> Connection::Impl::after_ok() {
  if (!guard.on || (mysql->server_status & SERVER_STATUS_IN_TRANS) != 0) return std::nullopt;
  guard.conflict = true;
  return transaction_lost();
}

// Decides what an error means for a guarded transaction. If the transaction is lost, or has to be
// run again, the conflict is recorded and the error carries the deadlock code; otherwise the
// caller gets the error as it came. Without a guard, or after a recorded conflict, it is passed
// through.
Error Connection::Impl::after_error(Error e) {
  if (!guard.on || guard.conflict) return e;
  // InnoDB rolls back the whole transaction on a deadlock, so recording the conflict makes
  // refused() stop the statements that follow.
  if (e.code == ER_LOCK_DEADLOCK) {
    guard.conflict = true;
    return e;
  }
  if (e.code == ER_DUP_ENTRY) {
    // "Duplicate entry 'NOT-20261226-0007' for key 'PRIMARY'": the number this transaction
    // drew under its lock was stored meanwhile by a writer on another node.
    for (const auto& nomor : guard.numbers)
      if (e.message.find("'" + nomor + "'") != std::string::npos) {
        // The search above includes the quotes, so a number matches only as the complete key:
        // 'NOT-1' is not found in a message about 'NOT-12'. A duplicate of any other key stays an
        // ordinary error, which a repeated run would not cure.
        guard.conflict = true;
        e.code = ER_LOCK_DEADLOCK;
        return e;
      }
  }
  // Client errors and a lost link are returned as they are: no dependable answer about the
  // transaction can be had over such a connection.
  if (!server_error(e.code) || is_connection_lost(e.code) || link_lost()) return e;
  // Some errors take the transaction with them (a lock wait timeout under
  // innodb_rollback_on_timeout, a conflict that lands now): the status of a no-op says.
  constexpr std::string_view probe = "DO 0";
  if (mysql_real_query(mysql, probe.data(), probe.size()) != 0) {
    Error p = client_error();
    if (p.code != ER_LOCK_DEADLOCK) return e;  // a lost link shows in broken()
    guard.conflict = true;
    return p;
  }
  if ((mysql->server_status & SERVER_STATUS_IN_TRANS) == 0) {
    guard.conflict = true;
    return transaction_lost();
  }
  return e;
}

// Reads the flags kept from the last reply, without a round trip; the answer is as old as the last
// statement.
bool Connection::Impl::in_transaction(const Connection& c) {
  return (c.impl_->mysql->server_status & SERVER_STATUS_IN_TRANS) != 0;
}

// Returns the cached statement for exactly this SQL text, or prepares and caches it. The tick
// grows with each use, which makes last_use an order of recency without a clock. The cache owns
// the statement: a later prepare or an erase on this connection may free it, so the pointer must
// not be kept.
Result<Connection::Impl::Stmt*> Connection::Impl::prepare(std::string_view sql) {
  if (auto it = cache.find(sql); it != cache.end()) {
    it->second->last_use = ++tick;
    return it->second.get();
  }
  if (cache.size() >= kMaxCachedStatements) {
    auto oldest = std::min_element(cache.begin(), cache.end(),
                                   [](const auto& a, const auto& b) { return a.second->last_use < b.second->last_use; });
    // Erasing runs the Stmt destructor, which closes the statement on the server. It happens
    // before the new one is prepared, so the limit is not exceeded.
    cache.erase(oldest);
  }
  auto s = prepare_uncached(sql);
  if (!s) return std::unexpected(s.error());
  (*s)->last_use = ++tick;
  Stmt* raw = s->get();
  cache.emplace(std::string(sql), std::move(*s));
  return raw;
}

Result<std::unique_ptr<Connection::Impl::Stmt>> Connection::Impl::prepare_uncached(std::string_view sql) {
  auto s = std::make_unique<Stmt>();
  s->owner = this;
  s->handle = mysql_stmt_init(mysql);
  if (!s->handle) return std::unexpected(client_error());
  if (call(mysql_stmt_prepare_start, mysql_stmt_prepare_cont, s->handle, sql.data(),
           static_cast<unsigned long>(sql.size())) != 0)
    return std::unexpected(stmt_error(*s));
  s->param_count = mysql_stmt_param_count(s->handle);
  // Sized once per statement, because the binds refer to elements of the two arrays below; run
  // refills them without resizing.
  s->params.assign(s->param_count, MYSQL_BIND{});
  s->param_lengths.assign(s->param_count, 0);
  s->param_bools.assign(s->param_count, 0);
  return s;
}

// Binds the parameters and executes, leaving the result unread for each_row or finish. The binds
// point straight into params, without copying texts or numbers, so the caller's values must live
// until this returns.
Result<void> Connection::Impl::run(Stmt& s, std::span<const Param> params) {
  // The client reads param_count binds whatever was passed, so a wrong number is refused before
  // anything is sent.
  if (params.size() != s.param_count)
    return std::unexpected(Error{"statement expects " + std::to_string(s.param_count) + " parameters, got " +
                                     std::to_string(params.size()),
                                 0});
  // An empty string_view may have a null data pointer; this gives the bind a real address, so an
  // empty text is sent as '' with length 0.
  static char empty[1] = {0};
  for (std::size_t i = 0; i < params.size(); ++i) {
    MYSQL_BIND& b = s.params[i];
    // The bind is cleared first, since the previous run may have left an unsigned flag or a length
    // pointer from a parameter of another type.
    b = MYSQL_BIND{};
    auto text = [&](std::string_view v) {
      b.buffer_type = MYSQL_TYPE_STRING;
      b.buffer = v.empty() ? empty : const_cast<char*>(v.data());
      b.buffer_length = v.size();
      s.param_lengths[i] = v.size();
      b.length = &s.param_lengths[i];
    };
    const Param& p = params[i];
    // The case numbers follow the order of the alternatives in Param. A new alternative belongs at
    // the end, with a case of its own, because the switch has no default and would send a cleared
    // bind.
    switch (p.index()) {
      case 0:
        b.buffer_type = MYSQL_TYPE_NULL;
        break;
      case 1:
        // Copied into a byte that belongs to the statement, because the client reads a one-byte
        // integer and not a C++ bool.
        s.param_bools[i] = std::get<bool>(p) ? 1 : 0;
        b.buffer_type = MYSQL_TYPE_TINY;
        b.buffer = &s.param_bools[i];
        break;
      case 2:
        b.buffer_type = MYSQL_TYPE_TINY;
        b.buffer = const_cast<std::int8_t*>(&std::get<std::int8_t>(p));
        break;
      case 3:
        b.buffer_type = MYSQL_TYPE_LONG;
        b.buffer = const_cast<std::int32_t*>(&std::get<std::int32_t>(p));
        break;
      case 4:
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.buffer = const_cast<std::int64_t*>(&std::get<std::int64_t>(p));
        break;
      case 5:
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.is_unsigned = 1;
        b.buffer = const_cast<std::uint64_t*>(&std::get<std::uint64_t>(p));
        break;
      case 6:
        b.buffer_type = MYSQL_TYPE_DOUBLE;
        b.buffer = const_cast<double*>(&std::get<double>(p));
        break;
      case 7:
        text(std::get<std::string_view>(p));
        break;
      case 8:
        text(std::get<std::string>(p));
        break;
    }
  }
  if (s.param_count > 0 && mysql_stmt_bind_param(s.handle, s.params.data()) != 0)
    return std::unexpected(stmt_error(s));
  if (call(mysql_stmt_execute_start, mysql_stmt_execute_cont, s.handle) != 0) return std::unexpected(stmt_error(s));
  return {};
}

namespace {

// Statements that change nothing when run twice.
bool is_read_only(std::string_view sql) {
  // Looks at the first word only, past spaces and opening parentheses: "(select 1)" gives SELECT.
  // A text that starts with a comment gives an empty word and counts as not read-only, so it is
  // simply not repeated.
  std::size_t i = 0;
  while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(')) ++i;
  std::string word;
  while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
  return word == "SELECT" || word == "WITH" || word == "SHOW";
}

}  // namespace

Result<Connection::Impl::Stmt*> Connection::Impl::prepare_and_run(std::string_view sql,
                                                                  std::span<const Param> params) {
  auto st = prepare(sql);
  if (!st) return std::unexpected(st.error());
  auto r = run(**st, params);
  if (!r && r.error().code == CR_NEW_STMT_METADATA) {
    // The table changed under the cached statement: the client refuses the new
    // result shape until the statement is prepared again.
    if (auto it = cache.find(sql); it != cache.end()) cache.erase(it);
    // The statement may already have taken effect on the server when the client refuses its
    // result, so running it again could apply it twice. It has left the cache, and the next call
    // prepares it afresh.
    if (!is_read_only(sql)) return std::unexpected(r.error());
    // The old pointer in st died with the cache entry, so it has to be replaced before anything
    // uses it again.
    st = prepare(sql);
    if (!st) return std::unexpected(st.error());
    r = run(**st, params);
  }
  if (!r) return std::unexpected(r.error());
  return *st;
}

// Leaves the connection ready for the next command by dropping what the statement still has to
// deliver. Skipping it while rows are pending makes the next call fail as out of sync. Errors are
// not reported here; callers notice a lost link through link_lost or broken.
void Connection::Impl::finish(Stmt& s) {
  (void)call(mysql_stmt_free_result_start, mysql_stmt_free_result_cont, s.handle);
  // A CALL leaves further results behind; drop them so the connection stays in sync.
  while (mysql_stmt_more_results(s.handle)) {
    if (call(mysql_stmt_next_result_start, mysql_stmt_next_result_cont, s.handle) != 0) break;
    (void)call(mysql_stmt_free_result_start, mysql_stmt_free_result_cont, s.handle);
  }
}

// Collects rows by moving them out of the sink. That sink never fails, so an error comes from the
// reading itself, and out may then hold the rows read before it.
Result<void> Connection::Impl::read_rows(Stmt& s, std::vector<Row>& out, std::size_t limit) {
  return each_row(
      s,
      [&out](Row& row) -> Result<void> {
        out.push_back(std::move(row));
        return {};
      },
      limit);
}

// Reads the result of an executed statement row by row, converts the cells to Value and hands each
// row to the sink. Every way out goes through finish, so the connection can take another command
// afterwards, whether the rows ran out, the limit was reached, the sink refused or a fetch failed.
Result<void> Connection::Impl::each_row(Stmt& s, const RowTaker& sink, std::size_t limit) {
  const unsigned n = mysql_stmt_field_count(s.handle);
  // A statement without columns, such as an INSERT, has no rows: success without calling the sink.
  if (n == 0) {
    finish(s);
    return {};
  }
  MYSQL_RES* meta = mysql_stmt_result_metadata(s.handle);
  if (!meta) {
    Error e = stmt_error(s);
    finish(s);
    return std::unexpected(e);
  }
  const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
  if (!same_columns(s.columns.get(), fields, n)) rebuild_results(s, fields, n);
  // Freed only now, because fields points into this metadata.
  mysql_free_result(meta);
  if (mysql_stmt_bind_result(s.handle, s.results.data()) != 0) {
    Error e = stmt_error(s);
    finish(s);
    return std::unexpected(e);
  }

  const std::vector<Column>& cols = *s.columns;
  for (std::size_t taken = 0;; ++taken) {
    // Tested before the fetch: with a limit of 1, one row is read and the next round stops,
    // leaving the others to finish.
    if (taken >= limit) break;
    int rc = call(mysql_stmt_fetch_start, mysql_stmt_fetch_cont, s.handle);
    if (rc == MYSQL_NO_DATA) break;
    // Only 1 is a failure. A truncated row has another return code and passes on purpose, since
    // bytes() reads the long values again.
    if (rc == 1) {
      Error e = stmt_error(s);
      finish(s);
      return std::unexpected(e);
    }
    std::vector<Value> values;
    values.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
      auto& cell = s.cells[i];
      const Column& col = cols[i];
      // The buffer of a NULL cell still holds an earlier row's value, so the flag has to be looked
      // at before the buffer.
      if (cell.is_null || col.server_type == MYSQL_TYPE_NULL) {
        values.emplace_back(std::monostate{});
        continue;
      }
      // Returns the cell's text, with a second read for a long value. A text of 1000 bytes in a
      // buffer of 256 sets length to 1000, so a string of that size is made and the column fetched
      // again from offset 0. This works only while the row is the current one, before the next
      // fetch.
      auto bytes = [&]() -> Result<std::string> {
        if (cell.length <= cell.capacity) return std::string(cell.buf.get(), cell.length);
        std::string full(cell.length, '\0');
        MYSQL_BIND b{};
        unsigned long len = 0;
        my_bool is_null = 0, error = 0;
        b.buffer_type = s.results[i].buffer_type;
        b.buffer = full.data();
        b.buffer_length = cell.length;
        b.length = &len;
        b.is_null = &is_null;
        b.error = &error;
        if (mysql_stmt_fetch_column(s.handle, &b, i, 0) != 0) return std::unexpected(stmt_error(s));
        full.resize(std::min<unsigned long>(len, cell.length));
        return full;
      };
      if (col.server_type == MYSQL_TYPE_BIT) {
        // The bytes arrive with the highest first: 0x01 0x02 becomes (1 << 8) | 2 = 258.
        std::uint64_t v = 0;
        for (unsigned long k = 0; k < std::min<unsigned long>(cell.length, 8); ++k)
          v = (v << 8) | static_cast<unsigned char>(cell.buf[k]);
        values.emplace_back(v);
        continue;
      }
      switch (col.kind) {
        case ColumnKind::Integer:
          // The client wrote the unsigned bits into the signed field, so the cast restores them:
          // 18446744073709551615 lies there as -1.
          if (col.is_unsigned)
            values.emplace_back(static_cast<std::uint64_t>(cell.v.i));
          else
            values.emplace_back(cell.v.i);
          break;
        case ColumnKind::Float:
          values.emplace_back(cell.v.f);
          break;
        case ColumnKind::Double:
          values.emplace_back(cell.v.d);
          break;
        case ColumnKind::Decimal:
        case ColumnKind::Text:
        case ColumnKind::Blob:
        case ColumnKind::Other: {
          auto b = bytes();
          if (!b) {
            finish(s);
            return std::unexpected(b.error());
          }
          if (col.kind == ColumnKind::Decimal)
            values.emplace_back(Decimal{std::move(*b)});
          else
            values.emplace_back(std::move(*b));
          break;
        }
        case ColumnKind::Date: {
          const MYSQL_TIME& t = cell.v.t;
          // The parts are copied unchecked, so a zero date arrives as year 0, month 0, day 0.
          values.emplace_back(Date{int(t.year), int(t.month), int(t.day)});
          break;
        }
        case ColumnKind::Time: {
          const MYSQL_TIME& t = cell.v.t;
          // MYSQL_TIME can carry whole days in a time span, and these are folded into the hours: 1
          // day and 2 hours become 26. The sign is kept apart, and second_part holds microseconds.
          values.emplace_back(Time{t.neg != 0, int(t.day * 24 + t.hour), int(t.minute), int(t.second),
                                   static_cast<std::uint32_t>(t.second_part)});
          break;
        }
        case ColumnKind::DateTime: {
          const MYSQL_TIME& t = cell.v.t;
          values.emplace_back(DateTime{Date{int(t.year), int(t.month), int(t.day)}, int(t.hour), int(t.minute),
                                       int(t.second), static_cast<std::uint32_t>(t.second_part)});
          break;
        }
      }
    }
    // The rows of a result share one column list through the shared pointer, so a row stays
    // readable after the statement has been closed.
    Row row(s.columns, std::move(values));
    if (auto r = sink(row); !r) {
      finish(s);  // reads and drops the rest of the result
      return r;
    }
  }
  finish(s);
  return {};
}

// --- Connection -------------------------------------------------------------

Connection::Connection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is a complete type, as the unique_ptr needs for deleting it.
Connection::~Connection() = default;

namespace {

// Marks the connection broken on a lost link and forgets a statement the client gave up on.
Error failed(Connection& c, Connection::Impl& im, std::string_view sql, Error e) {
  if (is_connection_lost(e.code)) Connection::Impl::mark_broken(c);
  // Codes 2000 to 2999 come from the client and may leave the handle unusable. After a server
  // error, such as a duplicate key, the prepared statement remains valid and stays cached.
  if (e.code >= 2000 && e.code < 3000) {
    if (auto it = im.cache.find(sql); it != im.cache.end()) im.cache.erase(it);
  }
  return e;
}

// Views the braced list without copying it, so the span is good only for the call it is passed to.
std::span<const Param> as_span(Params p) { return {p.begin(), p.size()}; }

}  // namespace

Result<ExecResult> Connection::execute(std::string_view sql, Params params) { return execute(sql, as_span(params)); }

// The order here recurs in the fetch functions: refuse on a broken link or a recorded conflict,
// run, finish the result, and only then ask after_ok whether the transaction survived. Errors pass
// through failed first, so that a lost link is marked before after_error looks at them.
Result<ExecResult> Connection::execute(std::string_view sql, std::span<const Param> params) {
  if (broken()) return std::unexpected(lost_error());
  if (auto e = impl_->refused()) return std::unexpected(std::move(*e));
  auto st = impl_->prepare_and_run(sql, params);
  if (!st) return std::unexpected(impl_->after_error(failed(*this, *impl_, sql, st.error())));
  Impl::Stmt& s = **st;
  ExecResult out;
  // A statement that returns rows is accepted too, but its rows are dropped and the counts keep
  // their defaults.
  if (mysql_stmt_field_count(s.handle) > 0) {
    impl_->finish(s);
  } else {
    // Both counts are read before finish, which may move on to further results and overwrite them.
    out.affected_rows = mysql_stmt_affected_rows(s.handle);
    out.last_insert_id = mysql_stmt_insert_id(s.handle);
    impl_->finish(s);
  }
  if (auto e = impl_->after_ok()) return std::unexpected(std::move(*e));
  return out;
}

Result<std::vector<Row>> Connection::fetch_all(std::string_view sql, Params params) {
  return fetch_all(sql, as_span(params));
}

Result<std::vector<Row>> Connection::fetch_all(std::string_view sql, std::span<const Param> params) {
  if (broken()) return std::unexpected(lost_error());
  if (auto e = impl_->refused()) return std::unexpected(std::move(*e));
  auto st = impl_->prepare_and_run(sql, params);
  if (!st) return std::unexpected(impl_->after_error(failed(*this, *impl_, sql, st.error())));
  std::vector<Row> rows;
  // The cast of -1 gives the largest size_t, which here means no limit; the whole result is held
  // in memory.
  if (auto r = impl_->read_rows(**st, rows, static_cast<std::size_t>(-1)); !r)
    return std::unexpected(impl_->after_error(failed(*this, *impl_, sql, r.error())));
  if (auto e = impl_->after_ok()) return std::unexpected(std::move(*e));
  return rows;
}

Result<std::optional<Row>> Connection::fetch_optional(std::string_view sql, Params params) {
  return fetch_optional(sql, as_span(params));
}

// Returns the first row and drops further ones without an error; which row comes first is up to
// the query's ORDER BY. No row is a success with an empty optional.
Result<std::optional<Row>> Connection::fetch_optional(std::string_view sql, std::span<const Param> params) {
  if (broken()) return std::unexpected(lost_error());
  if (auto e = impl_->refused()) return std::unexpected(std::move(*e));
  auto st = impl_->prepare_and_run(sql, params);
  if (!st) return std::unexpected(impl_->after_error(failed(*this, *impl_, sql, st.error())));
  std::vector<Row> rows;
  if (auto r = impl_->read_rows(**st, rows, 1); !r)
    return std::unexpected(impl_->after_error(failed(*this, *impl_, sql, r.error())));
  // read_rows has drained the rest of the result, so the status is the statement's last.
  if (auto e = impl_->after_ok()) return std::unexpected(std::move(*e));
  if (rows.empty()) return std::optional<Row>{};
  return std::optional<Row>(std::move(rows.front()));
}

namespace {

// A lost link marks the connection broken.
Error mark_if_lost(Connection& c, Error e) {
  if (is_connection_lost(e.code)) Connection::Impl::mark_broken(c);
  return e;
}

// Prepared and run outside the statement cache, under the transaction guard; closed
// when the pointer goes.
Result<std::unique_ptr<Connection::Impl::Stmt>> run_uncached(Connection& c, Connection::Impl& im, std::string_view sql,
                                                            std::span<const Param> params) {
  // The guard is asked before preparing, so after a conflict not even the preparation reaches the
  // server.
  if (auto e = im.refused()) return std::unexpected(std::move(*e));
  auto st = im.prepare_uncached(sql);
  if (!st) return std::unexpected(im.after_error(mark_if_lost(c, st.error())));
  if (auto r = im.run(**st, params); !r) return std::unexpected(im.after_error(mark_if_lost(c, r.error())));
  return st;
}

}  // namespace

Result<std::vector<Row>> Connection::fetch_all_once(std::string_view sql, std::span<const Param> params) {
  if (broken_) return std::unexpected(lost_error());
  auto st = run_uncached(*this, *impl_, sql, params);
  if (!st) return std::unexpected(st.error());
  std::vector<Row> rows;
  if (auto r = impl_->read_rows(**st, rows, static_cast<std::size_t>(-1)); !r)
    return std::unexpected(impl_->after_error(mark_if_lost(*this, r.error())));
  if (auto e = impl_->after_ok()) return std::unexpected(std::move(*e));
  return rows;  // the statement is closed here
}

Result<ExecResult> Connection::execute_once(std::string_view sql, std::span<const Param> params) {
  if (broken()) return std::unexpected(lost_error());
  auto st = run_uncached(*this, *impl_, sql, params);
  if (!st) return std::unexpected(st.error());
  Impl::Stmt& s = **st;
  ExecResult out;
  // Unlike in execute, one finish below serves both cases; the counts are again read before it.
  if (mysql_stmt_field_count(s.handle) == 0) {
    out.affected_rows = mysql_stmt_affected_rows(s.handle);
    out.last_insert_id = mysql_stmt_insert_id(s.handle);
  }
  impl_->finish(s);
  // finish reports no errors, so a link that broke while the result was being dropped shows only
  // here.
  if (impl_->link_lost()) return std::unexpected(mark_if_lost(*this, lost_error()));
  if (auto e = impl_->after_ok()) return std::unexpected(std::move(*e));
  return out;  // the statement is closed here
}

// Hands rows over one by one without collecting them, for large results. The statement is still
// open while the sink runs, so the sink must not use this connection. An error can come after some
// rows have been delivered, and the caller has to cope with a partial result.
Result<void> Connection::fetch_each(std::string_view sql, std::span<const Param> params, const RowSink& sink) {
  if (broken()) return std::unexpected(lost_error());
  auto st = run_uncached(*this, *impl_, sql, params);
  if (!st) return std::unexpected(st.error());
  if (auto r = impl_->each_row(**st, [&sink](Row& row) { return sink(row); }); !r)
    return std::unexpected(impl_->after_error(mark_if_lost(*this, r.error())));
  if (impl_->link_lost()) return std::unexpected(mark_if_lost(*this, lost_error()));
  if (auto e = impl_->after_ok()) return std::unexpected(std::move(*e));
  return {};
}

Result<Row> Connection::fetch_one(std::string_view sql, Params params) { return fetch_one(sql, as_span(params)); }

Result<Row> Connection::fetch_one(std::string_view sql, std::span<const Param> params) {
  auto r = fetch_optional(sql, params);
  if (!r) return std::unexpected(r.error());
  // Code 0 belongs to neither the server nor the client, so this is not mistaken for a lost link
  // or a conflict.
  if (!*r) return std::unexpected(Error{"query returned no rows", 0});
  return std::move(**r);
}

// Sends one of a few fixed commands as plain text. It does not ask refused(), which is what lets
// the transaction runner still send ROLLBACK after a conflict.
Result<void> Connection::run_control(std::string_view sql) {
  // Transaction control only: a fixed keyword statement, never data.
  auto upper = [](std::string_view s) {
    std::string u(s);
    for (char& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return u;
  };
  std::string u = upper(sql);
  // Letters, spaces and commas only, so the prefix tests below cannot let a second statement in:
  // "COMMIT AND CHAIN" passes, while "COMMIT; DELETE" fails on the semicolon.
  bool words_only = std::all_of(u.begin(), u.end(), [](char ch) { return (ch >= 'A' && ch <= 'Z') || ch == ' ' || ch == ','; });
  bool allowed = words_only && (u.starts_with("START TRANSACTION") || u == "BEGIN" || u.starts_with("COMMIT") ||
                                u.starts_with("ROLLBACK") || u == "SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
  // These two contain "=" and a digit and so fail the test above; they are accepted only as exact
  // texts, in any letter case.
  allowed = allowed || u == "SET AUTOCOMMIT = 0" || u == "SET AUTOCOMMIT = 1";
  if (!allowed) return std::unexpected(Error{"run_control accepts only START TRANSACTION, COMMIT and ROLLBACK", 0});
  if (broken()) return std::unexpected(lost_error());
  if (impl_->call(mysql_real_query_start, mysql_real_query_cont, impl_->mysql, sql.data(),
                  static_cast<unsigned long>(sql.size())) != 0) {
    Error e = impl_->client_error();
    if (is_connection_lost(e.code)) broken_ = true;
    return std::unexpected(e);
  }
  return {};
}

// Two sources: the flag set after an error, and the client's missing socket, which also shows
// losses that no call reported.
bool Connection::broken() const { return broken_ || impl_->link_lost(); }

Error Connection::Impl::transaksi_hilang() { return transaction_lost(); }

bool Connection::Impl::pulihkan_sesi(Connection& c) {
  Impl& im = *c.impl_;
  // The session was never changed, so there is nothing to restore and no round trip.
  if (!im.tanpa_autocommit) return true;
  // Rolled back first: turning autocommit on would commit what is open.
  if ((in_transaction(c) && !c.run_control("ROLLBACK")) || !c.run_control("SET autocommit = 1")) {
    // The session's state is now unknown. Marked broken, the connection cannot be used again with
    // autocommit off or a transaction still open.
    c.broken_ = true;
    return false;
  }
  im.tanpa_autocommit = false;
  return true;
}

bool Connection::ping() { return Impl::ping(*this, impl_->io_timeout); }

// Starts a ping without waiting for the reply, so that several connections can be asked at once
// and collected later. Until finish_ping has run, no other command may be sent on this connection.
// A second call does nothing while a reply is outstanding.
void Connection::Impl::send_ping(Connection& c, Millis budget) {
  Impl& im = *c.impl_;
  if (im.sent_ping || c.broken()) return;
  // The ping's budget stays in force on the socket until ping sets the normal timeouts again.
  im.set_io_timeouts(budget, budget);
  SentPing p;
  p.status = mysql_ping_start(&p.ret, im.mysql);
  im.sent_ping = p;
}

bool Connection::Impl::finish_ping() {
  SentPing p = *sent_ping;
  // Cleared before the reply is read, so that the destructor does not try to finish the same ping
  // a second time.
  sent_ping.reset();
  // The answer has mostly come in meanwhile: the client reads before anything waits.
  if (p.status & MYSQL_WAIT_READ) p.status = mysql_ping_cont(&p.ret, mysql, p.status & ~MYSQL_WAIT_TIMEOUT);
  while (p.status != 0) p.status = mysql_ping_cont(&p.ret, mysql, await(p.status));
  if (link_lost()) watch.close();
  return p.ret == 0;
}

// Tells whether the connection still answers. A ping sent ahead is only completed here, and budget
// is then ignored, because the one given to send_ping already applies; otherwise a new ping is
// sent and awaited.
bool Connection::Impl::ping(Connection& c, Millis budget) {
  Impl& im = *c.impl_;
  if (im.sent_ping) {
    if (!im.finish_ping()) {
      c.broken_ = true;
      return false;
    }
    // Back to the normal limits, or the next statement would run under the short ping budget.
    im.set_io_timeouts(im.io_timeout, im.io_timeout);
    return true;
  }
  if (c.broken()) return false;
  im.set_io_timeouts(budget, budget);
  if (im.call(mysql_ping_start, mysql_ping_cont, im.mysql) != 0) {
    // Timed out or failed: the ping may still be answered later, so the stream can
    // never be trusted again.
    c.broken_ = true;
    return false;
  }
  im.set_io_timeouts(im.io_timeout, im.io_timeout);
  return true;
}

}  // namespace zenvaro::db

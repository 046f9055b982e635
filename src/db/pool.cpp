// Connection pool, loaned connections and transactions.
#include <condition_variable>
#include <deque>
#include <mutex>

#include "db/connection_impl.hpp"

namespace zenvaro::db {

namespace {

constexpr unsigned kKodeBentrok = 1213;  // ER_LOCK_DEADLOCK, also a certification conflict

// The answer when no connection could be handed out in time.
constexpr std::string_view kAcquireTimedOut = "pool timed out while waiting for an open connection";

// The test before hand-out gets what is left of the acquire deadline, but at least this
// much, so that a connection handed back just before the deadline is not discarded
// for want of time.
constexpr Millis kMinPingBudget{200};

}  // namespace

struct PooledConnection::Slot {
  Clock::time_point created;
  Clock::time_point last_used;
};

struct PoolState {
  struct Idle {
    std::unique_ptr<Connection> conn;
    std::shared_ptr<PooledConnection::Slot> slot;
  };

  ConnectOptions connect;
  PoolOptions options;

  std::mutex mutex;
  std::condition_variable returned;
  std::deque<Idle> idle;  // oldest use at the front
  std::size_t total = 0;    // idle + in use + being opened
  std::size_t in_use = 0;
  std::size_t opening = 0;

  Result<Idle> open_one(Clock::time_point deadline) const {
    auto conn = Connection::Impl::open(connect, deadline, options.io_timeout);
    if (!conn) return std::unexpected(conn.error());
    auto now = Clock::now();
    return Idle{std::move(*conn), std::make_shared<PooledConnection::Slot>(PooledConnection::Slot{now, now})};
  }

  bool aged(const PooledConnection::Slot& slot, Clock::time_point now) const {
    return now - slot.created >= options.max_lifetime;
  }

  // The test before hand-out, bounded by the acquire deadline. A connection that fails
  // it (timed out included) is marked broken.
  bool test(Connection& conn, Clock::time_point deadline) const {
    // Rounded up: a test that times out ends at the deadline, not just before it.
    auto left = std::chrono::ceil<Millis>(deadline - Clock::now());
    return Connection::Impl::ping(conn, std::max(left, kMinPingBudget));
  }

  // A timed-out or failed connection (broken) is closed, never kept.
  void give_back(std::unique_ptr<Connection> conn, std::shared_ptr<PooledConnection::Slot> slot) {
    Connection::Impl::of(*conn).guard = {};
    bool keep = !conn->broken();
    // A transaction left open must not reach the next user.
    if (keep && Connection::Impl::in_transaction(*conn))
      keep = conn->run_control("ROLLBACK").has_value() && !Connection::Impl::in_transaction(*conn);
    // Nor a session left without autocommit by a write transaction.
    if (keep) keep = Connection::Impl::pulihkan_sesi(*conn);
    auto now = Clock::now();
    if (keep && aged(*slot, now)) keep = false;
    if (!keep) conn.reset();  // closed outside the lock
    {
      std::lock_guard lock(mutex);
      --in_use;
      if (keep) {
        slot->last_used = now;
        idle.push_back(Idle{std::move(conn), std::move(slot)});
      } else {
        --total;
      }
    }
    returned.notify_one();
  }
};

// --- PooledConnection -------------------------------------------------------

namespace {
// Connections that the current thread holds from pools that keep one per thread.
thread_local int held_here = 0;
}  // namespace

PooledConnection::PooledConnection(std::shared_ptr<PoolState> pool, std::unique_ptr<Connection> conn,
                                   std::shared_ptr<Slot> slot)
    : pool_(std::move(pool)), conn_(std::move(conn)), slot_(std::move(slot)) {
  if (pool_->options.one_per_thread) ++held_here;
}

PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : pool_(std::move(other.pool_)), conn_(std::move(other.conn_)), slot_(std::move(other.slot_)) {}

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
  if (this != &other) {
    release();
    pool_ = std::move(other.pool_);
    conn_ = std::move(other.conn_);
    slot_ = std::move(other.slot_);
  }
  return *this;
}

PooledConnection::~PooledConnection() { release(); }

void PooledConnection::discard() {
  if (conn_) conn_->broken_ = true;
  release();
}

void PooledConnection::release() {
  if (conn_ && pool_) {
    if (pool_->options.one_per_thread) --held_here;
    pool_->give_back(std::move(conn_), std::move(slot_));
  }
  conn_.reset();
  slot_.reset();
  pool_.reset();
}

// --- Transaction ------------------------------------------------------------

Transaction::~Transaction() {
  // A failed rollback leaves the transaction open; the pool then closes the connection.
  if (!done_ && conn_) (void)conn_->run_control("ROLLBACK");
  if (conn_) lepas_jaga();
}

void Transaction::lepas_jaga() {
  auto& guard = Connection::Impl::of(*conn_).guard;
  bentrok_ = bentrok_ || guard.conflict;
  guard = {};
}

bool Transaction::bentrok() const {
  return bentrok_ || (conn_ && Connection::Impl::of(*conn_).guard.conflict);
}

void Transaction::catat_nomor_dokumen(std::string nomor) {
  if (conn_) Connection::Impl::of(*conn_).guard.numbers.push_back(std::move(nomor));
}

Result<void> Transaction::commit() {
  if (done_ || !conn_) return std::unexpected(Error{"transaction already finished", 0});
  done_ = true;
  if (bentrok()) {
    lepas_jaga();
    (void)conn_->run_control("ROLLBACK");
    return std::unexpected(Error{"transaction rolled back after a conflict; not committed", kKodeBentrok});
  }
  // The marker still there, or the transaction was ended under one of its statements.
  if (Connection::Impl::of(*conn_).tanpa_autocommit) {
    auto penanda = conn_->execute("DELETE FROM zv_penanda");
    if (!penanda || penanda->affected_rows != 1) {
      bentrok_ = true;
      lepas_jaga();
      (void)Connection::Impl::pulihkan_sesi(*conn_);
      return std::unexpected(Connection::Impl::transaksi_hilang());
    }
  }
  lepas_jaga();
  auto r = conn_->run_control("COMMIT");
  if (!r) {
    if (r.error().code == kKodeBentrok) bentrok_ = true;
    (void)conn_->run_control("ROLLBACK");
  }
  (void)Connection::Impl::pulihkan_sesi(*conn_);
  return r;
}

Result<void> Transaction::rollback() {
  if (done_ || !conn_) return std::unexpected(Error{"transaction already finished", 0});
  done_ = true;
  lepas_jaga();
  auto r = conn_->run_control("ROLLBACK");
  (void)Connection::Impl::pulihkan_sesi(*conn_);
  return r;
}

// --- Pool -------------------------------------------------------------------

Result<Pool> Pool::open(std::string_view url, PoolOptions options) {
  auto parsed = parse_url(url);
  if (!parsed) return std::unexpected(parsed.error());
  if (options.max_connections == 0 || options.min_connections > options.max_connections)
    return std::unexpected(Error{"pool needs 1 <= min_connections <= max_connections", 0});
  if (options.io_timeout <= Millis::zero()) return std::unexpected(Error{"pool needs a positive io_timeout", 0});

  auto state = std::make_shared<PoolState>();
  state->connect = std::move(*parsed);
  state->options = options;
  auto deadline = Clock::now() + options.acquire_timeout;
  for (std::size_t i = 0; i < options.min_connections; ++i) {
    auto c = state->open_one(deadline);
    if (!c) return std::unexpected(c.error());  // `state` closes what was opened
    state->idle.push_back(std::move(*c));
    ++state->total;
  }
  Pool pool;
  pool.state_ = std::move(state);
  return pool;
}

Result<PooledConnection> Pool::acquire() const {
  if (!state_) return std::unexpected(Error{"database pool is not open", 0});
  PoolState& s = *state_;
  if (s.options.one_per_thread && held_here > 0)
    return std::unexpected(Error{"this operation already holds a database connection; it may not take a second", 0});
  const auto deadline = Clock::now() + s.options.acquire_timeout;
  std::unique_lock lock(s.mutex);
  for (;;) {
    if (!s.idle.empty()) {
      PoolState::Idle item = std::move(s.idle.back());
      s.idle.pop_back();
      ++s.in_use;
      lock.unlock();
      bool ok = !s.aged(*item.slot, Clock::now());
      if (ok && s.options.test_before_acquire) ok = s.test(*item.conn, deadline);
      if (ok) return PooledConnection(state_, std::move(item.conn), std::move(item.slot));
      item.conn.reset();
      lock.lock();
      --s.in_use;
      --s.total;
      s.returned.notify_one();  // room to open one for a waiter
      // A test that ran out the time (a frozen server) ends the wait.
      if (Clock::now() >= deadline) return std::unexpected(Error{std::string(kAcquireTimedOut), 0});
      continue;
    }
    if (s.total < s.options.max_connections) {
      ++s.total;
      ++s.opening;
      lock.unlock();
      auto c = s.open_one(deadline);
      lock.lock();
      --s.opening;
      if (!c) {
        --s.total;
        lock.unlock();
        s.returned.notify_one();
        // A connect that ran out the time answers as the wait does; other failures
        // (refused, unreachable, bad login) keep the client's text.
        if (Clock::now() >= deadline) return std::unexpected(Error{std::string(kAcquireTimedOut), 0});
        return std::unexpected(c.error());
      }
      ++s.in_use;
      lock.unlock();
      return PooledConnection(state_, std::move(c->conn), std::move(c->slot));
    }
    if (s.returned.wait_until(lock, deadline) == std::cv_status::timeout && s.idle.empty() &&
        s.total >= s.options.max_connections)
      return std::unexpected(Error{"pool timed out while waiting for an open connection", 0});
  }
}

namespace {
void jaga(PooledConnection& conn) { Connection::Impl::of(*conn).guard = {.on = true}; }
}  // namespace

Result<Transaction> Pool::begin_with(std::string_view statement) const {
  auto conn = acquire();
  if (!conn) return std::unexpected(conn.error());
  if (auto r = (*conn)->run_control(statement); !r) return std::unexpected(r.error());
  jaga(*conn);
  return Transaction(std::move(*conn));
}

// A write transaction: autocommit off and its marker row (connection_impl.hpp,
// tanpa_autocommit).
Result<Transaction> Pool::begin() const { return begin_writing(false); }
Result<Transaction> Pool::begin_read_only() const { return begin_with("START TRANSACTION READ ONLY"); }
Result<Transaction> Pool::begin_consistent_snapshot() const {
  return begin_with("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY");
}

Result<Transaction> Pool::begin_read_committed() const { return begin_writing(true); }

Result<Transaction> Pool::begin_writing(bool read_committed) const {
  auto conn = acquire();
  if (!conn) return std::unexpected(conn.error());
  auto& im = Connection::Impl::of(**conn);
  if (!im.ada_penanda) {
    if (auto r = (*conn)->execute("CREATE TEMPORARY TABLE IF NOT EXISTS zv_penanda (n TINYINT NOT NULL) ENGINE=InnoDB");
        !r)
      return std::unexpected(r.error());
    im.ada_penanda = true;
  }
  im.tanpa_autocommit = true;  // from here on the pool turns it on again, or closes the connection
  if (auto r = (*conn)->run_control("SET autocommit = 0"); !r) return std::unexpected(r.error());
  if (read_committed) {
    if (auto r = (*conn)->run_control("SET TRANSACTION ISOLATION LEVEL READ COMMITTED"); !r) {
      conn->discard();
      return std::unexpected(r.error());
    }
  }
  if (auto r = (*conn)->run_control("START TRANSACTION"); !r) {
    // The level set for the next transaction must not reach another user.
    conn->discard();
    return std::unexpected(r.error());
  }
  jaga(*conn);
  if (auto r = (*conn)->execute("INSERT INTO zv_penanda (n) VALUES (1)"); !r) return std::unexpected(r.error());
  return Transaction(std::move(*conn));
}

Result<ExecResult> Pool::execute(std::string_view sql, Params params) const {
  auto conn = acquire();
  if (!conn) return std::unexpected(conn.error());
  return (*conn)->execute(sql, params);
}

Result<std::vector<Row>> Pool::fetch_all(std::string_view sql, Params params) const {
  auto conn = acquire();
  if (!conn) return std::unexpected(conn.error());
  return (*conn)->fetch_all(sql, params);
}

Result<std::optional<Row>> Pool::fetch_optional(std::string_view sql, Params params) const {
  auto conn = acquire();
  if (!conn) return std::unexpected(conn.error());
  return (*conn)->fetch_optional(sql, params);
}

Result<Row> Pool::fetch_one(std::string_view sql, Params params) const {
  auto conn = acquire();
  if (!conn) return std::unexpected(conn.error());
  return (*conn)->fetch_one(sql, params);
}

void Pool::maintain() const {
  if (!state_) return;
  PoolState& s = *state_;
  std::vector<PoolState::Idle> closing;
  {
    std::lock_guard lock(s.mutex);
    auto now = Clock::now();
    std::deque<PoolState::Idle> keep;
    for (auto& item : s.idle) {
      bool too_old = s.aged(*item.slot, now);
      bool idle_long = now - item.slot->last_used >= s.options.idle_timeout && s.total > s.options.min_connections;
      if (too_old || idle_long) {
        closing.push_back(std::move(item));
        --s.total;
      } else {
        keep.push_back(std::move(item));
      }
    }
    s.idle = std::move(keep);
  }
  closing.clear();

  // Top up to the minimum, one connection at a time, without holding the lock.
  for (;;) {
    {
      std::lock_guard lock(s.mutex);
      if (s.total >= s.options.min_connections) return;
      ++s.total;
      ++s.opening;
    }
    auto c = s.open_one(Clock::now() + s.options.acquire_timeout);
    {
      std::lock_guard lock(s.mutex);
      --s.opening;
      if (!c) {
        --s.total;
        return;
      }
      s.idle.push_back(std::move(*c));
    }
    s.returned.notify_one();
  }
}

Pool::Stats Pool::stats() const {
  if (!state_) return {};
  std::lock_guard lock(state_->mutex);
  return Stats{state_->total - state_->opening, state_->idle.size(), state_->in_use};
}

}  // namespace zenvaro::db

// Connection pool, loaned connections and transactions.
#include <arpa/inet.h>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <optional>
#include <utility>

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

// How long a coroutine waits for a connection of its own thread's shard before it takes
// one of another thread's (whose socket then moves to its thread).
constexpr auto kOwnShardWait = std::chrono::milliseconds(2);
// A connection handed back goes to a waiter of another thread rather than to one of its
// own thread only when that one has waited this much longer: fairness between threads
// at a price (the connection idles until the other thread wakes, and its socket moves),
// so only for a lasting imbalance. Measured with 512 clients on 25 connections, 10 ms
// moved a socket for one request in six and cost two thirds of the rate.
constexpr auto kMoveAfter = std::chrono::milliseconds(250);

// Host names are looked up by a blocking call; addresses and local sockets are not.
bool needs_no_lookup(const ConnectOptions& o) {
  if (!o.socket.empty()) return true;
  in6_addr address{};
  return ::inet_pton(AF_INET, o.host.c_str(), &address) == 1 || ::inet_pton(AF_INET6, o.host.c_str(), &address) == 1;
}

}  // namespace

struct Shard;

// The pool's lock. Every I/O thread takes it several times a request and holds it for
// well under a microsecond (wake-ups of other threads are sent after it is released), so
// a thread that finds it taken spins: sleeping on a futex stalls the thread and
// everything queued on it for the sleep and the wake-up, which measured halved the rate
// of 64 coroutines on 25 connections. It yields the processor now and then in case the
// holder was preempted.
class SpinMutex {
 public:
  void lock() noexcept {
    unsigned spins = 0;
    while (taken_.exchange(true, std::memory_order_acquire)) {
      while (taken_.load(std::memory_order_relaxed)) {
        if (++spins % 256 == 0)
          sched_yield();
        else
          relax();
      }
    }
  }
  void unlock() noexcept { taken_.store(false, std::memory_order_release); }

 private:
  static void relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }

  std::atomic<bool> taken_{false};
};

struct PooledConnection::Slot {
  Clock::time_point created;
  Clock::time_point last_used;
  Shard* home = nullptr;  // where it goes back to; nullptr: the shard of no thread
};

// An idle connection.
struct Idle {
  std::unique_ptr<Connection> conn;
  std::shared_ptr<PooledConnection::Slot> slot;
};

// One that waits for a connection: a coroutine (woken by cancelling its timer, on its
// own thread) or a thread (woken by its condition variable). Under the pool's mutex.
struct Waiter : std::enable_shared_from_this<Waiter> {
  Clock::time_point since;
  Shard* home = nullptr;  // a coroutine's shard; nullptr for a thread
  bool done = true;          // handed something, or gone: the queues skip it
  std::uint64_t turn = 0;    // the queues' entries of earlier turns are stale
  std::optional<Idle> conn;  // what it was handed
  std::condition_variable_any cv;
  std::optional<boost::asio::steady_timer> timer;
  boost::asio::any_io_executor executor;
};

struct Queued {
  std::shared_ptr<Waiter> waiter;
  std::uint64_t turn;
  bool live() const { return !waiter->done && waiter->turn == turn && !(waiter->home && waiter_home_dead()); }
  bool waiter_home_dead() const;
};
using Queue = std::deque<Queued>;  // oldest first

// The connections of one I/O thread: their sockets are registered on its reactor, and
// its coroutines take them first. The shard of no thread (`loose`) holds connections
// opened outside a coroutine.
struct Shard {
  FiberReactor* reactor = nullptr;
  std::vector<Idle> idle;  // last used at the back
  Queue waiting;           // its coroutines
  std::size_t owned = 0;   // connections whose home it is, idle or in use
  bool dead = false;       // its io_context is gone
};

bool Queued::waiter_home_dead() const { return waiter->home->dead; }

// The front of `q` once stale entries are dropped; nullptr when none is left.
Waiter* front(Queue& q) {
  while (!q.empty() && !q.front().live()) q.pop_front();
  return q.empty() ? nullptr : q.front().waiter.get();
}

void enqueue(Queue& q, const std::shared_ptr<Waiter>& w) {
  auto at = q.end();
  while (at != q.begin() && std::prev(at)->waiter->since > w->since) --at;
  q.insert(at, Queued{w, w->turn});
}

struct PoolState;

// Holds the pool's lock; releasing it wakes the waiters of other threads that were
// handed something meanwhile. Also the lock that plain threads wait with.
class PoolLock {
 public:
  explicit PoolLock(PoolState& s) : s_(s) { lock(); }
  ~PoolLock() {
    if (owns_) unlock();
  }
  PoolLock(const PoolLock&) = delete;
  PoolLock& operator=(const PoolLock&) = delete;

  void lock();
  void unlock();

 private:
  PoolState& s_;
  bool owns_ = false;
};

struct PoolState : std::enable_shared_from_this<PoolState> {
  ConnectOptions connect;
  PoolOptions options;
  bool by_address = true;  // the host needs no name look-up

  SpinMutex mutex;
  Shard loose;
  std::vector<std::unique_ptr<Shard>> shards;
  Queue threads;            // waiters that are plain threads
  std::vector<std::shared_ptr<Waiter>> to_wake;  // woken when the lock is released
  std::size_t total = 0;    // idle + in use + being opened
  std::size_t in_use = 0;
  std::size_t opening = 0;

  // Opens a connection. A coroutine connects by itself to an address; a host name is
  // looked up by a blocking call, so that connect runs on the coroutine's lane.
  Result<Idle> open_one(Clock::time_point deadline) const {
    auto open = [&] { return Connection::Impl::open(connect, deadline, options.io_timeout); };
    Result<std::unique_ptr<Connection>> conn =
        by_address ? open() : run_offloaded([&]() -> Result<std::unique_ptr<Connection>> { return open(); });
    if (!conn) return std::unexpected(conn.error());
    auto now = Clock::now();
    return Idle{std::move(*conn), std::make_shared<PooledConnection::Slot>(PooledConnection::Slot{now, now})};
  }

  bool aged_out(const PooledConnection::Slot& slot, Clock::time_point now) const {
    return now - slot.created >= options.max_lifetime;
  }

  // The test before hand-out, bounded by the acquire deadline. A connection that fails
  // it (timed out included) is marked broken.
  bool test(Connection& conn, Clock::time_point deadline) const {
    return Connection::Impl::ping(conn, ping_budget(deadline));
  }

  static Millis ping_budget(Clock::time_point deadline) {
    // Rounded up: a test that times out ends at the deadline, not just before it.
    auto left = std::chrono::ceil<Millis>(deadline - Clock::now());
    return std::max(left, kMinPingBudget);
  }

  // The shard of a coroutine's thread, made on its first use. Under the mutex.
  Shard* shard_of(FiberReactor& reactor) {
    for (auto& s : shards)
      if (s->reactor == &reactor && !s->dead) return s.get();
    shards.push_back(std::make_unique<Shard>());
    Shard* shard = shards.back().get();
    shard->reactor = &reactor;
    on_reactor_shutdown(reactor, [weak = weak_from_this(), shard] {
      if (auto self = weak.lock()) self->retire(*shard);
    });
    return shard;
  }

  // The io_context of `shard` is gone: its idle connections (no longer registered
  // anywhere) join the loose ones, and what comes back later goes there too.
  void retire(Shard& shard) {
    PoolLock lock(*this);
    shard.dead = true;
    for (auto& item : shard.idle) {
      item.slot->home = nullptr;
      loose.idle.push_back(std::move(item));
    }
    shard.idle.clear();
    shard.owned = 0;
  }

  // `slot` goes back to `to` from now on (nullptr: to no thread). Under the mutex.
  static void rehome(PooledConnection::Slot& slot, Shard* to) {
    if (slot.home == to) return;
    if (slot.home && !slot.home->dead) --slot.home->owned;
    slot.home = to;
    if (to) ++to->owned;
  }

  // An idle connection for `home` (nullptr: a thread): its own shard's last used, else
  // a loose one, else, with `any`, one of the shard with the most idle. Under the mutex.
  std::optional<Idle> take_idle(Shard* home, bool any) {
    auto pop = [](Shard& s) {
      Idle item = std::move(s.idle.back());
      s.idle.pop_back();
      return item;
    };
    if (home && !home->idle.empty()) return pop(*home);
    if (!loose.idle.empty()) return pop(loose);
    if (!any) return std::nullopt;
    Shard* most = other_idle(home);
    if (!most) return std::nullopt;
    return pop(*most);
  }

  // The shard other than `home` with the most idle connections, if any has one.
  Shard* other_idle(Shard* home) {
    Shard* most = nullptr;
    for (auto& s : shards)
      if (s.get() != home && !s->dead && !s->idle.empty() && (!most || s->idle.size() > most->idle.size()))
        most = s.get();
    return most;
  }

  // The oldest waiter of every queue but `home`'s.
  Waiter* oldest_besides(Shard* home) {
    Waiter* best = front(threads);
    for (auto& s : shards) {
      if (s.get() == home || s->dead) continue;
      if (Waiter* w = front(s->waiting); w && (!best || w->since < best->since)) best = w;
    }
    return best;
  }

  // The oldest waiter of the thread that, of those whose coroutines wait, has the
  // fewest connections, when `home` has at least two more than it.
  Waiter* poorer_than(const Shard& home) {
    Shard* poorest = nullptr;
    Waiter* first = nullptr;
    for (auto& s : shards) {
      if (s.get() == &home || s->dead || (poorest && s->owned >= poorest->owned)) continue;
      if (Waiter* w = front(s->waiting)) {
        poorest = s.get();
        first = w;
      }
    }
    return poorest && home.owned > poorest->owned + 1 ? first : nullptr;
  }

  // Who takes a connection that comes back to `home`: its thread's oldest waiter, unless
  // a thread whose coroutines wait too has two connections fewer (a thread's share
  // follows its waiting coroutines, and each move evens the two out), or a waiter
  // elsewhere (another thread's coroutine or a plain thread) has waited kMoveAfter
  // longer; with nobody waiting at home, the oldest waiter elsewhere. With `home`
  // nullptr (a connection of no thread): the oldest waiter of all.
  Waiter* next_for(Shard* home) {
    Waiter* other = oldest_besides(home);
    Waiter* local = home && !home->dead ? front(home->waiting) : nullptr;
    if (local) {
      if (Waiter* poorer = poorer_than(*home)) return poorer;
      if (!other || other->since + kMoveAfter > local->since) return local;
    }
    return other;
  }

  // `w` is a coroutine of the calling coroutine's thread.
  static bool runs_here(const Waiter& w) {
    Fiber* here = Fiber::current();
    return here && w.home && &here->reactor() == w.home->reactor;
  }

  // Wakes `w`, which is marked done. Under the mutex; a waiter of another thread is
  // woken once the lock is released (PoolLock).
  void wake(Waiter& w) {
    w.done = true;
    // A coroutine's timer is touched on its own thread only: at once from there.
    if (runs_here(w)) {
      w.timer->cancel();
      return;
    }
    to_wake.push_back(w.shared_from_this());
  }

  // Wakes a waiter marked done, outside the lock: a plain thread by its condition
  // variable, a coroutine of another thread by a job posted there (which keeps the
  // waiter alive); its timer may already be gone.
  static void notify(Waiter& w) {
    if (!w.home) {
      w.cv.notify_one();
      return;
    }
    boost::asio::post(w.executor, [self = w.shared_from_this()] {
      if (self->timer) self->timer->cancel();
    });
  }

  // Room for a connection opened (one was closed): the oldest waiter of all looks again.
  void room_freed() {
    if (Waiter* w = next_for(nullptr)) wake(*w);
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
    if (keep && aged_out(*slot, now)) keep = false;
    if (!keep) conn.reset();  // closed outside the lock
    PoolLock lock(*this);
    --in_use;
    if (!keep) {
      rehome(*slot, nullptr);
      --total;
      room_freed();
      return;
    }
    slot->last_used = now;
    Shard* home = slot->home && !slot->home->dead ? slot->home : nullptr;
    // Straight to the oldest waiter that may take it.
    if (Waiter* w = next_for(home)) {
      Connection* ahead = options.test_before_acquire && runs_here(*w) ? conn.get() : nullptr;
      if (w->home) rehome(*slot, w->home);
      w->conn.emplace(Idle{std::move(conn), std::move(slot)});
      wake(*w);
      lock.unlock();
      // A waiter of this thread resumes only after this coroutine has let go of the
      // thread, and nothing else touches what it was handed: its test's ping is sent
      // now and answered meanwhile.
      if (ahead) Connection::Impl::send_ping(*ahead, ping_budget(w->since + options.acquire_timeout));
      return;
    }
    (home ? *home : loose).idle.push_back(Idle{std::move(conn), std::move(slot)});
  }
};
void PoolLock::lock() {
  s_.mutex.lock();
  owns_ = true;
}

void PoolLock::unlock() {
  std::vector<std::shared_ptr<Waiter>> woken;
  woken.swap(s_.to_wake);
  owns_ = false;
  s_.mutex.unlock();
  for (auto& w : woken) PoolState::notify(*w);
}

// --- PooledConnection -------------------------------------------------------

namespace {
// Connections that the current thread holds, outside coroutines, from pools that keep
// one per operation; a coroutine counts its own.
thread_local int held_here = 0;

int& held_count() {
  if (Fiber* fiber = Fiber::current()) return fiber->held();
  return held_here;
}
}  // namespace

PooledConnection::PooledConnection(std::shared_ptr<PoolState> pool, std::unique_ptr<Connection> conn,
                                   std::shared_ptr<Slot> slot)
    : pool_(std::move(pool)), conn_(std::move(conn)), slot_(std::move(slot)) {
  if (pool_->options.one_per_thread) {
    held_ = &held_count();
    ++*held_;
  }
}

PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : pool_(std::move(other.pool_)),
      conn_(std::move(other.conn_)),
      slot_(std::move(other.slot_)),
      held_(std::exchange(other.held_, nullptr)) {}

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
  if (this != &other) {
    release();
    pool_ = std::move(other.pool_);
    conn_ = std::move(other.conn_);
    slot_ = std::move(other.slot_);
    held_ = std::exchange(other.held_, nullptr);
  }
  return *this;
}

PooledConnection::~PooledConnection() { release(); }

void PooledConnection::discard() {
  if (conn_) conn_->broken_ = true;
  release();
}

void PooledConnection::release() {
  if (held_) --*held_;
  held_ = nullptr;
  if (conn_ && pool_) pool_->give_back(std::move(conn_), std::move(slot_));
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
  state->by_address = needs_no_lookup(state->connect);
  auto deadline = Clock::now() + options.acquire_timeout;
  for (std::size_t i = 0; i < options.min_connections; ++i) {
    auto c = state->open_one(deadline);
    if (!c) return std::unexpected(c.error());  // `state` closes what was opened
    state->loose.idle.push_back(std::move(*c));
    ++state->total;
  }
  Pool pool;
  pool.state_ = std::move(state);
  return pool;
}

Result<PooledConnection> Pool::acquire() const {
  if (!state_) return std::unexpected(Error{"database pool is not open", 0});
  PoolState& s = *state_;
  if (s.options.one_per_thread && held_count() > 0)
    return std::unexpected(Error{"this operation already holds a database connection; it may not take a second", 0});
  auto timed_out = [] { return std::unexpected(Error{std::string(kAcquireTimedOut), 0}); };
  Fiber* fiber = Fiber::current();
  const auto start = Clock::now();
  const auto deadline = start + s.options.acquire_timeout;
  std::shared_ptr<Waiter> waiter;  // made when it first has to wait
  // However the wait ends (a coroutine torn down included): out of the queues, its
  // timer gone on its own thread, and a connection handed over too late given up.
  struct Leave {
    PoolState& s;
    std::shared_ptr<Waiter>& waiter;
    ~Leave() {
      if (!waiter) return;
      waiter->timer.reset();
      std::optional<Idle> late;
      {
        PoolLock lock(s);
        waiter->done = true;
        if (waiter->conn) {
          late = std::move(waiter->conn);
          waiter->conn.reset();
          PoolState::rehome(*late->slot, nullptr);
          --s.total;
          s.room_freed();
        }
      }
    }  // a late connection is closed here, outside the lock
  } leave{s, waiter};
  PoolLock lock(s);
  Shard* home = fiber ? s.shard_of(fiber->reactor()) : nullptr;
  auto hand_out = [&](Idle item) { return PooledConnection(state_, std::move(item.conn), std::move(item.slot)); };
  // A coroutine's connection goes back to its thread from now on (one handed over is
  // already). Under the mutex.
  auto take_home = [&](Idle& item) {
    if (home) PoolState::rehome(*item.slot, home);
  };
  for (;;) {
    std::optional<Idle> item;
    if (waiter && waiter->conn) {
      item = std::move(waiter->conn);
      waiter->conn.reset();
    } else {
      // A thread takes any; a coroutine another thread's only once it has waited a
      // little for one of its own.
      item = s.take_idle(home, !fiber || (waiter && Clock::now() >= waiter->since + kOwnShardWait));
    }
    if (item) {
      ++s.in_use;
      take_home(*item);
      lock.unlock();
      bool ok = !s.aged_out(*item->slot, Clock::now());
      if (ok && s.options.test_before_acquire) ok = s.test(*item->conn, deadline);
      if (ok) return hand_out(std::move(*item));
      item->conn.reset();
      lock.lock();
      PoolState::rehome(*item->slot, nullptr);
      --s.in_use;
      --s.total;
      s.room_freed();  // room to open one for a waiter
      // A test that ran out the time (a frozen server) ends the wait.
      if (Clock::now() >= deadline) return timed_out();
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
        s.room_freed();
        lock.unlock();
        // A connect that ran out the time answers as the wait does; other failures
        // (refused, unreachable, bad login) keep the client's text.
        if (Clock::now() >= deadline) return timed_out();
        return std::unexpected(c.error());
      }
      ++s.in_use;
      take_home(*c);
      lock.unlock();
      return hand_out(std::move(*c));
    }

    // Every connection is in use: wait in line, first come first served.
    if (!waiter) {
      waiter = std::make_shared<Waiter>();
      waiter->since = start;
      waiter->home = home;
      if (fiber) {
        waiter->executor = fiber->executor();
        waiter->timer.emplace(waiter->executor);
      }
    }
    waiter->done = false;
    ++waiter->turn;
    enqueue(home ? home->waiting : s.threads, waiter);
    while (!waiter->done) {
      const auto now = Clock::now();
      if (now >= deadline) break;
      // A coroutine looks at another thread's idle connections after a short wait.
      const auto look_again = waiter->since + kOwnShardWait;
      const auto wake = home && now < look_again && s.other_idle(home) ? look_again : deadline;
      if (fiber) {
        lock.unlock();
        fiber->wait_on(*waiter->timer, wake);
        lock.lock();
        if (fiber->stopping()) break;
      } else {
        waiter->cv.wait_until(lock, wake);
      }
      if (!waiter->done && home && Clock::now() >= look_again) {
        if (auto other = s.take_idle(home, true)) {
          waiter->done = true;
          waiter->conn = std::move(other);
        }
      }
    }
    if (!waiter->done) {
      waiter->done = true;  // gone: the queues drop it when they reach it
      return timed_out();
    }
    // Handed a connection, or room to open one: round again.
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
  std::vector<Idle> closing;
  {
    PoolLock lock(s);
    auto now = Clock::now();
    auto sweep = [&](Shard& shard) {
      std::vector<Idle> keep;
      for (auto& item : shard.idle) {
        bool too_old = s.aged_out(*item.slot, now);
        bool idle_long = now - item.slot->last_used >= s.options.idle_timeout && s.total > s.options.min_connections;
        if (too_old || idle_long) {
          PoolState::rehome(*item.slot, nullptr);
          closing.push_back(std::move(item));
          --s.total;
        } else {
          keep.push_back(std::move(item));
        }
      }
      shard.idle = std::move(keep);
    };
    sweep(s.loose);
    for (auto& shard : s.shards) sweep(*shard);
    // A coroutine that waits to take one of these from another thread opens one instead.
    for (std::size_t i = 0; i < closing.size(); ++i) s.room_freed();
  }
  closing.clear();

  // Top up to the minimum, one connection at a time, without holding the lock.
  for (;;) {
    {
      PoolLock lock(s);
      if (s.total >= s.options.min_connections) return;
      ++s.total;
      ++s.opening;
    }
    auto c = s.open_one(Clock::now() + s.options.acquire_timeout);
    PoolLock lock(s);
    --s.opening;
    if (!c) {
      --s.total;
      return;
    }
    if (Waiter* w = s.next_for(nullptr)) {
      if (w->home) PoolState::rehome(*c->slot, w->home);
      w->conn.emplace(std::move(*c));
      s.wake(*w);
    } else {
      s.loose.idle.push_back(std::move(*c));
    }
  }
}

Pool::Stats Pool::stats() const {
  if (!state_) return {};
  PoolLock lock(*state_);
  std::size_t idle = state_->loose.idle.size();
  for (auto& shard : state_->shards) idle += shard->idle.size();
  return Stats{state_->total - state_->opening, idle, state_->in_use};
}

}  // namespace zenvaro::db

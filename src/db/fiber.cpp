// Coroutine stacks, the per-thread side of coroutines (a service of each io_context:
// deadlines of waits, sockets bound to its reactor) and socket waits.
#include "db/fiber.hpp"

#include <mysql.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_set>
#include <vector>

#include "log/log.hpp"

namespace zenvaro::db {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

namespace {

thread_local Fiber* t_fiber = nullptr;

// Guards every binding of a socket to a reactor and each reactor's list of them.
std::mutex g_bindings;

// --- stacks -------------------------------------------------------------------

constexpr std::size_t kKeptStacks = 64;  // per thread

std::size_t page_size() {
  static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

struct StackCache {
  std::vector<void*> free;
  ~StackCache() {
    for (void* base : free) ::munmap(base, FiberStack::kSize + page_size());
  }
};
thread_local StackCache t_stacks;

}  // namespace

boost::context::stack_context FiberStack::allocate() {
  const std::size_t total = kSize + page_size();
  void* base = nullptr;
  if (!t_stacks.free.empty()) {
    base = t_stacks.free.back();
    t_stacks.free.pop_back();
  } else {
    base = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    // The lowest page stays unmapped: an overflow faults instead of writing elsewhere.
    if (::mprotect(base, page_size(), PROT_NONE) != 0) {
      ::munmap(base, total);
      throw std::bad_alloc();
    }
  }
  boost::context::stack_context sc;
  sc.size = total;
  sc.sp = static_cast<char*>(base) + total;
  return sc;
}

void FiberStack::deallocate(boost::context::stack_context& sc) noexcept {
  void* base = static_cast<char*>(sc.sp) - sc.size;
  if (t_stacks.free.size() < kKeptStacks) {
    t_stacks.free.push_back(base);
    return;
  }
  ::munmap(base, sc.size);
}

// --- the per-thread side --------------------------------------------------------

struct SocketWatch::Binding {
  FiberReactor* reactor;
  SocketWatch* owner;
  asio::posix::stream_descriptor descriptor;  // a duplicate of the client's descriptor
};

class FiberReactor final : public asio::execution_context::service {
 public:
  static asio::execution_context::id id;

  // A suspended coroutine's wait: ended early by `cancel(arg)` when its deadline passes
  // or the thread stops.
  struct Wait {
    Clock::time_point deadline = Clock::time_point::max();
    void (*cancel)(void*) = nullptr;
    void* arg = nullptr;
    bool fired = false;
    Wait* prev = nullptr;
    Wait* next = nullptr;
  };

  explicit FiberReactor(asio::execution_context& ctx)
      : service(ctx), io(static_cast<asio::io_context&>(ctx)) {
    // The services used here are made first, so that they are shut down after this one.
    asio::posix::stream_descriptor probe(io);
    timer_.emplace(io);
  }

  void shutdown() override {
    std::vector<std::function<void()>> hooks;
    {
      std::lock_guard lock(g_bindings);
      down = true;
      while (!bindings.empty()) (*bindings.begin())->owner->drop_locked();
      hooks.swap(hooks_);
    }
    stopping = true;
    timer_.reset();
    for (auto& hook : hooks) hook();
  }

  void add(Wait& w) {
    w.prev = tail_;
    w.next = nullptr;
    (tail_ ? tail_->next : head_) = &w;
    tail_ = &w;
    if (w.deadline == Clock::time_point::max() || !timer_) return;
    if (!armed_)
      arm(w.deadline);
    else if (w.deadline < armed_for_)
      timer_->cancel();  // the handler arms it again for the earliest deadline
  }

  void remove(Wait& w) {
    (w.prev ? w.prev->next : head_) = w.next;
    (w.next ? w.next->prev : tail_) = w.prev;
    w.prev = w.next = nullptr;
  }

  // Ends every wait at once.
  void fire_all() {
    for (Wait* w = head_; w; w = w->next) fire(*w);
  }

  asio::io_context& io;
  int fibers = 0;         // coroutines alive on this thread
  bool stopping = false;  // waits end at once
  // Under g_bindings:
  bool down = false;
  std::unordered_set<SocketWatch::Binding*> bindings;
  std::vector<std::function<void()>> hooks_;

 private:
  static void fire(Wait& w) {
    if (w.fired) return;
    w.fired = true;
    if (w.cancel) w.cancel(w.arg);
  }

  void arm(Clock::time_point at) {
    armed_ = true;
    armed_for_ = at;
    timer_->expires_at(at);
    timer_->async_wait([this](const error_code&) { on_timer(); });
  }

  void on_timer() {
    armed_ = false;
    if (!timer_) return;
    const auto now = Clock::now();
    auto next = Clock::time_point::max();
    for (Wait* w = head_; w; w = w->next) {
      if (w->fired) continue;
      if (w->deadline <= now)
        fire(*w);
      else
        next = std::min(next, w->deadline);
    }
    if (next != Clock::time_point::max()) arm(next);
  }

  // One timer for the deadlines of all waits, armed for the earliest; a later deadline
  // is looked at when it wakes, so most waits never touch it.
  std::optional<asio::steady_timer> timer_;
  bool armed_ = false;
  Clock::time_point armed_for_;
  Wait* head_ = nullptr;
  Wait* tail_ = nullptr;
};

asio::execution_context::id FiberReactor::id;

namespace {

// Adds a wait for the time it is suspended.
struct Waiting {
  Waiting(FiberReactor& r, FiberReactor::Wait& w) : reactor(r), wait(w) { reactor.add(wait); }
  ~Waiting() { reactor.remove(wait); }
  FiberReactor& reactor;
  FiberReactor::Wait& wait;
};

FiberReactor& reactor_of(const asio::any_io_executor& ex) {
  return asio::use_service<FiberReactor>(asio::query(ex, asio::execution::context));
}

}  // namespace

void on_reactor_shutdown(FiberReactor& reactor, std::function<void()> hook) {
  {
    std::lock_guard lock(g_bindings);
    if (!reactor.down) {
      reactor.hooks_.push_back(std::move(hook));
      return;
    }
  }
  hook();
}

// --- Fiber ----------------------------------------------------------------------

Fiber::Fiber(asio::yield_context yield, Offload offload)
    : yield_(std::move(yield)), executor_(yield_.get_executor()), offload_(std::move(offload)) {
  // Cancellation reaches the waits as errors, never as exceptions.
  yield_.throw_if_cancelled(false);
  reactor_ = &reactor_of(executor_);
  ++reactor_->fibers;
  outer_ = t_fiber;
  outer_span_ = log::current_span();
  t_fiber = this;
}

Fiber::~Fiber() {
  t_fiber = outer_;
  log::swap_span(outer_span_);
  --reactor_->fibers;
}

Fiber* Fiber::current() noexcept { return t_fiber; }

bool Fiber::stopping() const { return unwinding_ || reactor_->stopping; }

Fiber::Away::Away(Fiber& f) : fiber(f) {
  fiber.span_ = log::swap_span(fiber.outer_span_);
  t_fiber = fiber.outer_;
}

Fiber::Away::~Away() {
  fiber.outer_ = t_fiber;
  fiber.outer_span_ = log::swap_span(fiber.span_);
  t_fiber = &fiber;
}

void Fiber::wait_on(asio::steady_timer& timer, Clock::time_point until) {
  if (stopping()) return;
  timer.expires_at(until);
  FiberReactor::Wait w;
  w.cancel = [](void* t) { static_cast<asio::steady_timer*>(t)->cancel(); };
  w.arg = &timer;
  Waiting waiting(*reactor_, w);
  error_code ec;
  suspend([&](const asio::yield_context& y) { timer.async_wait(y[ec]); });
}

void pause_for(std::chrono::milliseconds d) {
  Fiber* fiber = Fiber::current();
  if (!fiber) {
    std::this_thread::sleep_for(d);
    return;
  }
  asio::steady_timer timer(fiber->executor());
  fiber->wait_on(timer, Clock::now() + d);
}

void finish_fibers(asio::execution_context& ctx, std::chrono::milliseconds limit) {
  if (!asio::has_service<FiberReactor>(ctx)) return;
  FiberReactor& r = asio::use_service<FiberReactor>(ctx);
  if (r.fibers == 0) return;
  r.stopping = true;
  r.io.restart();
  const auto until = Clock::now() + limit;
  while (r.fibers > 0 && Clock::now() < until) {
    r.fire_all();
    if (r.io.poll() == 0) r.io.run_for(std::chrono::milliseconds(1));
  }
}

// --- socket waits ----------------------------------------------------------------

namespace {

// Waits on a plain thread; `timeout_ms` < 0: no limit.
int poll_wait(int fd, int status, int timeout_ms) {
  short events = 0;
  if (status & MYSQL_WAIT_READ) events |= POLLIN;
  if (status & MYSQL_WAIT_WRITE) events |= POLLOUT;
  if (status & MYSQL_WAIT_EXCEPT) events |= POLLPRI;
  const auto until = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  for (;;) {
    int left = -1;
    if (timeout_ms >= 0) {
      const auto rest = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
      left = static_cast<int>(std::max<long long>(0, rest));
    }
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, left);
    if (rc < 0 && errno == EINTR) continue;
    if (rc == 0) return MYSQL_WAIT_TIMEOUT;
    return status & ~MYSQL_WAIT_TIMEOUT;  // ready, or an error the client will see
  }
}

}  // namespace

int SocketWatch::wait(int fd, int status, int timeout_ms) {
  if (!(status & MYSQL_WAIT_TIMEOUT)) timeout_ms = -1;
  Fiber* fiber = Fiber::current();
  if (!fiber) return poll_wait(fd, status, timeout_ms);
  if (fiber->stopping()) return MYSQL_WAIT_TIMEOUT;
  const auto until = timeout_ms >= 0 ? Clock::now() + std::chrono::milliseconds(timeout_ms) : Clock::time_point::max();
  FiberReactor& reactor = fiber->reactor();

  if ((status & MYSQL_WAIT_READ) && (status & MYSQL_WAIT_WRITE)) {
    // Either way at once (TLS only): looked at every millisecond.
    for (;;) {
      if (int got = poll_wait(fd, status, 0); got != MYSQL_WAIT_TIMEOUT) return got;
      if (Clock::now() >= until) return MYSQL_WAIT_TIMEOUT;
      pause_for(std::chrono::milliseconds(1));
      if (fiber->stopping()) return MYSQL_WAIT_TIMEOUT;
    }
  }

  // Bound to this thread already: only this thread's shutdown could undo it, and this
  // thread is running.
  if (reactor_.load(std::memory_order_acquire) != &reactor || fd_ != fd) bind(reactor, fd);
  // Without a registration (out of descriptors) the thread waits.
  if (!binding_ || binding_->reactor != &reactor) return poll_wait(fd, status, timeout_ms);

  asio::posix::stream_descriptor& descriptor = binding_->descriptor;
  FiberReactor::Wait w;
  w.deadline = until;
  w.cancel = [](void* d) {
    error_code ec;
    static_cast<asio::posix::stream_descriptor*>(d)->cancel(ec);
  };
  w.arg = &descriptor;
  const auto type = (status & MYSQL_WAIT_READ)    ? asio::posix::descriptor_base::wait_read
                    : (status & MYSQL_WAIT_WRITE) ? asio::posix::descriptor_base::wait_write
                                                  : asio::posix::descriptor_base::wait_error;
  {
    Waiting waiting(reactor, w);
    error_code ec;
    fiber->suspend([&](const asio::yield_context& y) { descriptor.async_wait(type, y[ec]); });
  }
  if (w.fired) return MYSQL_WAIT_TIMEOUT;
  return status & ~MYSQL_WAIT_TIMEOUT;
}

void SocketWatch::bind(FiberReactor& reactor, int fd) {
  std::lock_guard lock(g_bindings);
  drop_locked();
  const int copy = reactor.down ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return;
  auto b = std::make_unique<Binding>(Binding{&reactor, this, asio::posix::stream_descriptor(reactor.io)});
  error_code ec;
  b->descriptor.assign(copy, ec);
  if (ec) {
    ::close(copy);
    return;
  }
  binding_ = b.release();
  reactor.bindings.insert(binding_);
  fd_ = fd;
  reactor_.store(&reactor, std::memory_order_release);
}

void SocketWatch::drop_locked() {
  if (!binding_) return;
  error_code ec;
  binding_->descriptor.close(ec);
  binding_->reactor->bindings.erase(binding_);
  delete binding_;
  binding_ = nullptr;
  fd_ = -1;
  reactor_.store(nullptr, std::memory_order_release);
}

void SocketWatch::close() {
  std::lock_guard lock(g_bindings);
  drop_locked();
}

}  // namespace zenvaro::db

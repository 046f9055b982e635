#include "http/blocking_pool.hpp"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <system_error>
#include <thread>

namespace zenvaro::http {

namespace {

using Clock = std::chrono::steady_clock;

// An idle thread spins this long for its next job before it sleeps; at most
// kMaxSpinners spin at once, the rest sleep at once.
constexpr auto kSpin = std::chrono::microseconds(50);
constexpr int kMaxSpinners = 2;

enum : std::uint32_t { kWaiting, kSleeping, kReady };

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

std::uint32_t* futex_word(std::atomic<std::uint32_t>& a) { return reinterpret_cast<std::uint32_t*>(&a); }

// Sleeps while `a` holds `value`, at most `timeout` (none: no limit).
void futex_wait(std::atomic<std::uint32_t>& a, std::uint32_t value, const Clock::duration* timeout) {
  timespec ts{};
  if (timeout) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(*timeout, Clock::duration::zero()));
    ts.tv_sec = static_cast<time_t>(ns.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(ns.count() % 1'000'000'000);
  }
  syscall(SYS_futex, futex_word(a), FUTEX_WAIT_PRIVATE, value, timeout ? &ts : nullptr, nullptr, 0);
}

void futex_wake(std::atomic<std::uint32_t>& a) { syscall(SYS_futex, futex_word(a), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace
// One thread. While it is listed as idle, the thread that takes it off the list
// gives it a job (or `stop`) and then sets `state` to kReady.
struct BlockingPool::Worker {
  std::atomic<std::uint32_t> state{kWaiting};
  std::move_only_function<void()> task;
  bool stop = false;

  void wake() {
    if (state.exchange(kReady, std::memory_order_acq_rel) == kSleeping) futex_wake(state);
  }

  // Until kReady; false when `keep_alive` passed first.
  bool await(std::atomic<int>& spinning, std::chrono::milliseconds keep_alive) {
    if (spinning.fetch_add(1, std::memory_order_relaxed) < kMaxSpinners) {
      const auto until = Clock::now() + kSpin;
      for (unsigned i = 1;; ++i) {
        if (state.load(std::memory_order_acquire) == kReady) {
          spinning.fetch_sub(1, std::memory_order_relaxed);
          return true;
        }
        cpu_relax();
        if (i % 64 == 0 && Clock::now() >= until) break;
      }
    }
    spinning.fetch_sub(1, std::memory_order_relaxed);
    std::uint32_t expected = kWaiting;
    if (!state.compare_exchange_strong(expected, kSleeping, std::memory_order_acq_rel)) return true;
    const auto deadline = Clock::now() + keep_alive;
    for (;;) {
      const Clock::duration left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return false;
      futex_wait(state, kSleeping, &left);
      if (state.load(std::memory_order_acquire) == kReady) return true;
    }
  }

  // After a timeout, once taken off the idle list by someone else.
  void await_ready() {
    while (state.load(std::memory_order_acquire) != kReady) futex_wait(state, kSleeping, nullptr);
  }
};

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds keep_alive)
    : max_threads_(std::max<std::size_t>(1, max_threads)), keep_alive_(keep_alive) {}

BlockingPool::~BlockingPool() {
  std::unique_lock lock(mu_);
  stopping_ = true;
  for (Worker* w : idle_) {
    w->stop = true;
    w->wake();
  }
  idle_.clear();
  done_cv_.wait(lock, [&] { return threads_ == 0; });
}

void BlockingPool::post(std::move_only_function<void()> task) {
  std::unique_lock lock(mu_);
  if (hand_to_idle(lock, task)) return;
  if (threads_ >= max_threads_) {
    queue_.push_back(std::move(task));
    return;
  }
  ++threads_;
  lock.unlock();
  auto self = std::make_unique<Worker>();
  self->task = std::move(task);
  try {
    std::thread([this, w = self.get()] {
      std::unique_ptr<Worker> owned(w);
      worker(*owned);
    }).detach();
    self.release();
  } catch (const std::system_error&) {
    // No thread to be had: the job waits for one that is running, if any.
    lock.lock();
    --threads_;
    if (threads_ == 0) throw;
    if (!hand_to_idle(lock, self->task)) queue_.push_back(std::move(self->task));
  }
}

bool BlockingPool::hand_to_idle(std::unique_lock<std::mutex>& lock, std::move_only_function<void()>& task) {
  if (idle_.empty()) return false;
  Worker* w = idle_.back();
  idle_.pop_back();
  w->task = std::move(task);
  lock.unlock();
  w->wake();
  return true;
}

std::size_t BlockingPool::threads() const {
  std::lock_guard lock(mu_);
  return threads_;
}

std::size_t BlockingPool::idle_threads() const {
  std::lock_guard lock(mu_);
  return idle_.size();
}

void BlockingPool::worker(Worker& self) {
  std::unique_lock lock(mu_, std::defer_lock);
  for (;;) {
    try {
      self.task();
    } catch (...) {
      // A task that throws must not take the thread, and with it the process, down.
    }
    self.task = nullptr;
    lock.lock();
    if (!queue_.empty()) {
      self.task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      continue;
    }
    if (stopping_) break;
    self.state.store(kWaiting, std::memory_order_relaxed);
    idle_.push_back(&self);
    lock.unlock();
    if (!self.await(spinning_, keep_alive_)) {
      lock.lock();
      if (auto it = std::find(idle_.begin(), idle_.end(), &self); it != idle_.end()) {
        idle_.erase(it);  // no work for a while
        break;
      }
      lock.unlock();
      self.await_ready();  // a job was handed over as the time ran out
    }
    if (self.stop) {
      lock.lock();
      break;
    }
  }
  --threads_;
  done_cv_.notify_all();
}

}  // namespace zenvaro::http

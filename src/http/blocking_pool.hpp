// Threads for work that blocks (database, files, password hashing), so that no I/O
// thread ever waits. Threads start on demand up to a limit and end after a while
// without work.
//
// A job goes straight to the thread that went idle last, which is woken alone (and
// is often still spinning, so no wake-up is needed); when every thread is busy the
// job queues and the next thread to finish takes it without sleeping in between.
#pragma once

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <type_traits>
#include <vector>

namespace zenvaro::http {

class BlockingPool {
 public:
  explicit BlockingPool(std::size_t max_threads = 512,
                        std::chrono::milliseconds keep_alive = std::chrono::seconds(10));
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void post(std::move_only_function<void()> task);

  std::size_t threads() const;
  std::size_t idle_threads() const;
  std::size_t max_threads() const { return max_threads_; }

  struct Worker;

 private:
  void worker(Worker& self);
  // Gives `task` to the thread that went idle last and unlocks; false when none is idle.
  bool hand_to_idle(std::unique_lock<std::mutex>& lock, std::move_only_function<void()>& task);

  const std::size_t max_threads_;
  const std::chrono::milliseconds keep_alive_;
  mutable std::mutex mu_;
  std::condition_variable done_cv_;
  std::deque<std::move_only_function<void()>> queue_;
  std::vector<Worker*> idle_;  // the last to go idle at the back
  std::size_t threads_ = 0;
  std::atomic<int> spinning_{0};
  bool stopping_ = false;
};

// Runs `f` on the pool and resumes the awaiting coroutine on its own executor with
// the result; an exception of `f` is thrown in the coroutine.
template <class F>
auto run_blocking(BlockingPool& pool, F f) {
  using R = std::invoke_result_t<F&>;
  static_assert(std::is_default_constructible_v<R>);
  return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(std::exception_ptr, R)>(
      [&pool](auto handler, F fn) {
        auto ex = boost::asio::get_associated_executor(handler);
        pool.post([handler = std::move(handler), fn = std::move(fn), ex]() mutable {
          std::exception_ptr error;
          R result{};
          try {
            result = fn();
          } catch (...) {
            error = std::current_exception();
          }
          boost::asio::post(ex, [handler = std::move(handler), error, result = std::move(result)]() mutable {
            std::move(handler)(error, std::move(result));
          });
        });
      },
      boost::asio::use_awaitable, std::move(f));
}

}  // namespace zenvaro::http

// Stackful coroutines on the I/O threads, and what the database calls inside one
// wait on.
//
// A handler that uses the database runs as a coroutine on its connection's I/O thread
// (one io_context per thread; a coroutine never changes thread). Its code keeps its
// synchronous shape: a database call that has to wait suspends the coroutine until the
// socket is ready on the thread's reactor (or its timeout passes), and the thread
// serves other connections meanwhile. Outside a coroutine (start-up, tests, lanes) the
// same calls block the calling thread.
//
//   co_await spawn_fiber(executor, offload, [&] { return handler(); }, asio::use_awaitable);
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/context/detail/exception.hpp>
#include <boost/context/stack_context.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace zenvaro::db {

// Runs a job on a thread that may block (a lane); the job reports back by itself.
using Offload = std::function<void(std::move_only_function<void()>)>;

// Stacks of coroutines: 256 KiB above a guard page, kept for reuse by the thread that
// freed them (a fresh guarded stack costs several system calls).
struct FiberStack {
  static constexpr std::size_t kSize = 256 * 1024;
  boost::context::stack_context allocate();
  void deallocate(boost::context::stack_context& sc) noexcept;
};

class FiberReactor;

// The coroutine that the calling code runs in. Made first thing in the coroutine's body
// (spawn_fiber does it) and destroyed last.
class Fiber {
 public:
  Fiber(boost::asio::yield_context yield, Offload offload);
  ~Fiber();
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  // nullptr on a plain thread.
  static Fiber* current() noexcept;

  const boost::asio::any_io_executor& executor() const { return executor_; }
  FiberReactor& reactor() const { return *reactor_; }
  // Database connections this coroutine holds (one per operation).
  int& held() { return held_; }
  // The coroutine must not wait any more: its thread is shutting down, or it is being
  // torn down. Waits then end at once as if timed out.
  bool stopping() const;

  // Suspends the coroutine for one asynchronous operation, `op(yield)`. Whatever runs on
  // the thread meanwhile sees no coroutine and its own log span.
  template <class Op>
  decltype(auto) suspend(Op&& op) {
    Away away(*this);
    try {
      return std::forward<Op>(op)(yield_);
    } catch (const boost::context::detail::forced_unwind&) {
      unwinding_ = true;  // torn down while suspended: nothing may wait any more
      throw;
    }
  }

  // Suspends until `until`, or until `timer` (of this coroutine's thread) is cancelled;
  // returns at once when the coroutine must not wait.
  void wait_on(boost::asio::steady_timer& timer, std::chrono::steady_clock::time_point until);

  // Runs `f` through the offload (a lane) and waits for its result; in place when there
  // is no offload or the coroutine must not wait. An exception of `f` is thrown here.
  template <class F>
  std::invoke_result_t<F&> offload(F f);

 private:
  struct Away {
    explicit Away(Fiber& f);
    ~Away();
    Fiber& fiber;
  };

  boost::asio::yield_context yield_;
  boost::asio::any_io_executor executor_;
  Offload offload_;
  FiberReactor* reactor_ = nullptr;
  Fiber* outer_ = nullptr;
  std::string_view outer_span_;
  std::string_view span_;
  int held_ = 0;
  bool unwinding_ = false;
};

// Pauses the calling coroutine (a timer on its thread) or thread.
void pause_for(std::chrono::milliseconds d);

// Runs `f` on the lane of the calling coroutine and waits for it; in place outside a
// coroutine.
template <class F>
std::invoke_result_t<F&> run_offloaded(F f) {
  if (Fiber* fiber = Fiber::current()) return fiber->offload(std::move(f));
  return f();
}

// Runs `f()` as a coroutine on `ex` (an io_context's executor, whose thread it never
// leaves); completes `token` with void(std::exception_ptr, R).
template <class F, class Token>
auto spawn_fiber(const boost::asio::any_io_executor& ex, Offload offload, F f, Token&& token) {
  return boost::asio::spawn(
      ex, std::allocator_arg, FiberStack{},
      [offload = std::move(offload), f = std::move(f)](boost::asio::yield_context yield) mutable {
        Fiber fiber(yield, std::move(offload));
        return f();
      },
      std::forward<Token>(token));
}

// Ends the coroutines still waiting on `ctx`, whose threads have stopped: their waits
// fail at once (timeouts for the database), and `ctx` runs until they have finished or
// `limit` has passed. For a clean shutdown before `ctx` is destroyed.
void finish_fibers(boost::asio::execution_context& ctx, std::chrono::milliseconds limit);

// The socket of one database connection as coroutines wait on it: a duplicate of the
// client's descriptor registered on one thread's reactor, so that the client may close
// its own descriptor at any time without the reactor losing track of it. Moved to
// another thread's reactor when a coroutine there waits on it.
class SocketWatch {
 public:
  SocketWatch() = default;
  ~SocketWatch() { close(); }
  SocketWatch(const SocketWatch&) = delete;
  SocketWatch& operator=(const SocketWatch&) = delete;

  // Waits for `fd` as the client asks: `status` holds MYSQL_WAIT_* bits, `timeout_ms` is
  // negative for no limit. Returns the bits that happened (MYSQL_WAIT_TIMEOUT when the
  // time ran out first). Suspends the current coroutine; blocks outside one.
  int wait(int fd, int status, int timeout_ms);
  // Drops the duplicate: the client closed its socket, or is about to.
  void close();

  struct Binding;

 private:
  friend class FiberReactor;
  void bind(FiberReactor& reactor, int fd);
  void drop_locked();
  Binding* binding_ = nullptr;
  int fd_ = -1;  // the client's descriptor that binding_ duplicates
  std::atomic<FiberReactor*> reactor_{nullptr};
};

// Calls `hook` once when the io_context of `reactor` is shut down, after the sockets
// bound to it were dropped.
void on_reactor_shutdown(FiberReactor& reactor, std::function<void()> hook);

// --- template definitions -----------------------------------------------------

template <class F>
std::invoke_result_t<F&> Fiber::offload(F f) {
  using R = std::invoke_result_t<F&>;
  if (!offload_ || stopping()) return f();
  // One argument: Boost 1.81's yield_context mishandles (exception_ptr, T).
  struct Outcome {
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
  };
  auto initiate = [this](auto handler, F fn) {
    offload_([handler = std::move(handler), fn = std::move(fn), ex = executor_]() mutable {
      Outcome out;
      try {
        if constexpr (std::is_void_v<R>) {
          fn();
          out.value.emplace(true);
        } else {
          out.value.emplace(fn());
        }
      } catch (...) {
        out.error = std::current_exception();
      }
      boost::asio::post(ex, [handler = std::move(handler), out = std::move(out)]() mutable {
        std::move(handler)(std::move(out));
      });
    });
  };
  Outcome out = suspend([&](const boost::asio::yield_context& y) {
    return boost::asio::async_initiate<const boost::asio::yield_context&, void(Outcome)>(std::move(initiate), y,
                                                                                         std::move(f));
  });
  if (out.error) std::rethrow_exception(out.error);
  if constexpr (!std::is_void_v<R>) return std::move(*out.value);
}

}  // namespace zenvaro::db

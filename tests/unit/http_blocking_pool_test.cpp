// The blocking pool: every job runs once within the thread limit, an idle job goes to
// the thread that went idle last, idle threads end, and ending the pool runs what queued.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "http/blocking_pool.hpp"

namespace {

using namespace std::chrono_literals;
using zenvaro::http::BlockingPool;

// A gate that jobs wait at until it opens, counting who arrived.
class Gate {
 public:
  // Counts the arrival under the mutex before blocking, so once wait_arrived(n) returns true, n
  // jobs have entered and, until open(), each holds its thread. The flag is not reset, so later
  // callers go straight through.
  void pass() {
    std::unique_lock lock(mu_);
    ++arrived_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
  }
  void open() {
    std::lock_guard lock(mu_);
    open_ = true;
    // Wakes all waiters, since jobs waiting for the flag and a test waiting for arrivals share one
    // condition variable.
    cv_.notify_all();
  }
  bool wait_arrived(int n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 5s, [&] { return arrived_ >= n; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int arrived_ = 0;
  bool open_ = false;
};

template <class F>
bool eventually(F done, std::chrono::milliseconds limit = 5s) {
  // A steady clock keeps the deadline unaffected by changes to the wall time. The condition is
  // tested before the clock, so one that already holds succeeds whatever the limit.
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(BlockingPool, EveryJobRunsOnceWithinTheThreadLimit) {
  constexpr int kPosters = 8, kEach = 3000, kMax = 4;
  std::atomic<int> done{0}, running{0}, most{0};
  BlockingPool pool(kMax);
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p)
    posters.emplace_back([&] {
      for (int i = 0; i < kEach; ++i)
        pool.post([&, i] {
          int now = ++running;
          // Raises the recorded maximum to this job's count. A failed exchange reloads seen, so
          // the loop ends once the value is stored or another job has recorded one at least as
          // high.
          for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
          }
          if (i % 16 == 0) std::this_thread::yield();
          --running;
          ++done;
        });
    });
  for (auto& t : posters) t.join();
  ASSERT_TRUE(eventually([&] { return done.load() == kPosters * kEach; })) << done.load();
  EXPECT_LE(most.load(), kMax);
  EXPECT_LE(pool.threads(), static_cast<std::size_t>(kMax));
  // Gives a job that was wrongly run twice time to push the count past 24000 before it is read
  // again.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(done.load(), kPosters * kEach);  // nothing ran twice
}

TEST(BlockingPool, AJobOnAnIdlePoolGoesToTheThreadThatWentIdleLast) {
  BlockingPool pool(4);
  Gate gate;
  std::atomic<int> finished{0};
  // None of the four jobs can finish before the gate opens, so the pool needs four threads to get
  // them all started.
  for (int i = 0; i < 4; ++i)
    pool.post([&] {
      gate.pass();
      ++finished;
    });
  ASSERT_TRUE(gate.wait_arrived(4));
  ASSERT_EQ(pool.threads(), 4u);
  gate.open();
  ASSERT_TRUE(eventually([&] { return finished.load() == 4; }));

  // One job at a time: always the same (hot) thread, the other three stay asleep.
  std::set<std::thread::id> ran_on;
  for (int i = 0; i < 50; ++i) {
    // The promise is fulfilled inside the job, before its thread is idle again. Without this wait
    // the next job could find that thread still busy and go to another one.
    ASSERT_TRUE(eventually([&] { return pool.idle_threads() == 4; }));
    std::promise<std::thread::id> id;
    auto got = id.get_future();
    pool.post([&] { id.set_value(std::this_thread::get_id()); });
    ASSERT_EQ(got.wait_for(5s), std::future_status::ready);
    ran_on.insert(got.get());
    if (i % 10 == 0) std::this_thread::sleep_for(1ms);  // long enough to stop spinning
  }
  EXPECT_EQ(ran_on.size(), 1u);
  EXPECT_EQ(pool.threads(), 4u);
}

TEST(BlockingPool, IdleThreadsEndAndComeBackOnDemand) {
  BlockingPool pool(8, 30ms);
  Gate gate;
  for (int i = 0; i < 3; ++i) pool.post([&] { gate.pass(); });
  ASSERT_TRUE(gate.wait_arrived(3));
  EXPECT_EQ(pool.threads(), 3u);
  gate.open();
  EXPECT_TRUE(eventually([&] { return pool.threads() == 0; }));

  std::atomic<bool> ran{false};
  // The thread count has reached zero by now, so this job needs a new thread.
  pool.post([&] { ran = true; });
  EXPECT_TRUE(eventually([&] { return ran.load(); }));
}

TEST(BlockingPool, AThrowingJobKeepsItsThread) {
  BlockingPool pool(1);
  pool.post([] { throw std::runtime_error("rusak"); });
  std::atomic<bool> ran{false};
  pool.post([&] { ran = true; });
  EXPECT_TRUE(eventually([&] { return ran.load(); }));
  EXPECT_EQ(pool.threads(), 1u);
}

TEST(BlockingPool, EndingThePoolRunsWhatQueued) {
  // The counter and gate are declared outside the pool's scope because jobs still use them while
  // the pool is ending.
  std::atomic<int> done{0};
  Gate gate;
  {
    BlockingPool pool(1);
    pool.post([&] {
      gate.pass();
      ++done;
    });
    // With the only thread held at the gate, the ten jobs posted next have to queue. The gate
    // opens before the scope ends, so the held job can finish: 1 + 10 = 11.
    ASSERT_TRUE(gate.wait_arrived(1));
    for (int i = 0; i < 10; ++i) pool.post([&] { ++done; });
    gate.open();
  }
  EXPECT_EQ(done.load(), 11);
}

}  // namespace

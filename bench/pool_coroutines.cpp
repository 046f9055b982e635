// The profile route's database work without HTTP: coroutines on one io_context per
// thread, as the server's I/O threads run them, each repeating the pool's hand-out (with
// its ping) and the profile SELECT through the pool, more of them than the pool has
// connections. Beside db_baseline it shows what the pool and the coroutines cost.
//
//   pool_coroutines <database url> [threads=15] [in_flight=64] [seconds=10]
//
// Prints "<rounds per second> rounds/s" on the first line, then a line of detail.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "db/database.hpp"
#include "db/fiber.hpp"
#include "util/memori.hpp"

namespace {

namespace asio = boost::asio;
namespace db = zenvaro::db;

constexpr const char* kProfileSelect =
    "SELECT id_profil, nama_apotek, alamat_lengkap, nomor_telepon, nomor_sia, nama_apoteker_pengelola, nomor_sipa, "
    "logo_url, pesan_footer_struk, ppn_default_persen, status_pkp, metode_ppn_default, pembulatan_aktif, "
    "kelipatan_pembulatan, metode_pembulatan, mode_produksi FROM profil_apotek WHERE id_profil = 1";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <database url> [threads=15] [in_flight=64] [seconds=10]\n", argv[0]);
    return 2;
  }
  zenvaro::util::siapkan_alokator();
  const int threads = argc > 2 ? std::atoi(argv[2]) : 15;
  const int in_flight = argc > 3 ? std::atoi(argv[3]) : 64;
  const double seconds = argc > 4 ? std::atof(argv[4]) : 10.0;
  if (threads < 1 || threads > 256 || in_flight < 1 || in_flight > 10000 || !(seconds > 0 && seconds <= 3600)) {
    std::fprintf(stderr, "pool_coroutines: threads 1..256, in_flight 1..10000, seconds 0..3600\n");
    return 2;
  }
  auto pool = db::Pool::open(argv[1]);
  if (!pool) {
    std::fprintf(stderr, "pool_coroutines: %s\n", pool.error().message.c_str());
    return 1;
  }

  std::vector<std::unique_ptr<asio::io_context>> contexts;
  for (int i = 0; i < threads; ++i) contexts.push_back(std::make_unique<asio::io_context>(1));
  std::atomic<bool> stop{false};
  std::atomic<long> rounds{0}, failures{0};
  for (int k = 0; k < in_flight; ++k) {
    db::spawn_fiber(
        contexts[k % threads]->get_executor(), {},
        [&, p = *pool] {
          long done = 0;
          while (!stop.load(std::memory_order_relaxed)) {
            auto row = p.fetch_optional(kProfileSelect);
            if (stop.load(std::memory_order_relaxed)) break;  // counted up to the stop only
            if (row && *row)
              ++done;
            else
              failures.fetch_add(1);
          }
          rounds.fetch_add(done);
          return 0;
        },
        [](std::exception_ptr, int) {});
  }

  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> running;
  for (auto& c : contexts) running.emplace_back([&c] { c->run(); });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop.store(true);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The loops end at their next round; what still waits (a pool deadline) is cut short.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (auto& c : contexts) c->stop();
  for (auto& t : running) t.join();
  std::printf("%.0f rounds/s\n", static_cast<double>(rounds.load()) / elapsed);
  std::printf("%d threads, %d coroutines, %ld rounds (hand-out ping + profile SELECT) in %.2f s, %ld failed\n", threads,
              in_flight, rounds.load(), elapsed, failures.load());
  std::fflush(stdout);
  // The pool outlives the loops on purpose: the process ends here.
  std::_Exit(failures.load() == 0 ? 0 : 1);
}

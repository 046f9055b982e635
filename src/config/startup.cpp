/*
 * Brings the server up in a fixed order and then serves until the run ends. Settings from .env are
 * loaded first, because the log, the database URL, the token key and the port are read from the
 * environment afterwards. The pool is opened before the schema step that uses it, and the key is
 * installed before requests are accepted. A database that stays out of reach or a port that cannot
 * be bound ends the process, while a failed schema step only logs a warning.
 */
#include "config/startup.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "config/env.hpp"
#include "config/routes.hpp"
#include "config/settings.hpp"
#include "http/blocking_pool.hpp"
#include "http/server.hpp"
#include "http/static_files.hpp"
#include "log/log.hpp"
#include "service/auth_service.hpp"
#include "service/skema_service.hpp"
#include "util/text.hpp"

namespace zenvaro::config {
namespace {

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::exit(1);
}

// Pool upkeep beside the requests: idle and aged connections, the standing three.
boost::asio::awaitable<void> rawat_pool(db::Pool pool, http::BlockingPool& blocking) {
  auto ex = co_await boost::asio::this_coro::executor;
  boost::asio::steady_timer timer(ex);
  for (;;) {
    timer.expires_after(std::chrono::seconds(30));
    co_await timer.async_wait(boost::asio::use_awaitable);
    // The upkeep runs on the blocking pool, so it does not hold up the I/O thread of this
    // coroutine. The loop does not wait for it to finish before starting the next 30 seconds.
    blocking.post([pool] { pool.maintain(); });
  }
}

}  // namespace

std::expected<std::size_t, std::string> jumlah_worker(const char* value) {
  if (value == nullptr) {
    auto n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
  }
  std::string_view v(value);
  std::size_t n = 0;
  // Six digits keep n at 999999 or less, so the sum cannot overflow. "0", "+4" and an empty text
  // are refused; "004" gives 4.
  bool ok = !v.empty() && v.size() <= 6;
  for (char c : v) {
    if (c < '0' || c > '9') ok = false;
    else n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  if (!ok || n == 0) return std::unexpected("WORKER_THREADS must be a positive whole number, got `" + std::string(v) + "`");
  return n;
}

db::Pool buka_pool_database(const std::string& url) {
  // Five attempts have four pauses between them, so the pauses add up to 8 seconds at most,
  // besides the time of the attempts.
  for (int n = 1;; ++n) {
    log::info(log::kTarget, "🔗 Menghubungkan ke database MySQL (percobaan {}/5)...", n);
    auto pool = db::Pool::open(url);
    if (pool) {
      log::info(log::kTarget, "✅ Berhasil terhubung ke database MySQL apoteklumora");
      return std::move(*pool);
    }
    const std::string& cause = pool.error().message;
    log::warn(log::kTarget, "⚠️ Percobaan {} gagal terhubung ke MySQL: {}. Menunggu 2 detik...", n, cause);
    if (n == 5) {
      log::error(log::kTarget, "❌ GAGAL TERHUBUNG KE MYSQL SETELAH 5 PERCOBAAN: {}", cause);
      fatal("Gagal terhubung ke database MySQL setelah 5 percobaan: " + cause);
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
}

int jalankan_server(std::size_t workers) {
  // 1-2: .env, then the console log.
  load_dotenv();
  log::install_from_env();

  // 3-5: the database.
  const std::string url = ambil_database_url();
  log::info(log::kTarget, "🔗 Menghubungkan ke database: {}", samarkan_database_url(url));
  db::Pool pool = buka_pool_database(url);

  // 6: schema additions and the administrator seed.
  if (auto r = service::inisialisasi_skema_otomatis(pool, ambil_kata_sandi_admin_awal()); !r)
    log::warn(log::kTarget, "⚠️ Peringatan saat inisialisasi skema otomatis: {}", r.error().pesan);
  siapkan_kunci_jwt();
  service::pasang_kunci_token(ambil_kunci_jwt());

  // 7: the route table and the front end.
  http::Router router = bangun_rute();
  http::ServerConfig server_config;
  server_config.io_threads = workers;
  server_config.frontend = http::discover_frontend();
  if (server_config.frontend)
    log::info(log::kTarget, "🌐 Mode Standalone: Melayani antarmuka frontend dari {}",
              text::quoted(server_config.frontend->string()));

  // 8-9: the listener on every IPv4 interface.
  const std::uint16_t port = baca_port();
  const std::string address = "0.0.0.0:" + std::to_string(port);
  // Declared before the server, which keeps using it, so that on return the server is destroyed
  // first.
  http::BlockingPool blocking(512);
  http::Server server(std::move(router), http::AppState{pool}, blocking, server_config);
  if (auto bound = server.bind("0.0.0.0", port); !bound) fatal("Gagal mengikat port " + address + ": " + bound.error());

  // 10: serve.
  log::info(log::kTarget, "🚀 Backend Deveva Lumora Teralin berjalan di http://{}", address);
  // Only queued here; it starts once run drives the context.
  boost::asio::co_spawn(server.context(), rawat_pool(pool, blocking), boost::asio::detached);
  server.run();
  return 0;
}

}  // namespace zenvaro::config

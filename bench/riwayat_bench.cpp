// The sales history page under load: GET /api/pos/riwayat?limit=50 over HTTP against
// the same SELECT sent straight over Connector/C as a prepared statement, every row
// fetched. Run by riwayat_bench.sh, which prepares the database and the server:
//
//   riwayat_bench <server port> <db host> <db port> <db user> <database> <signing key> [clients] [seconds]
//
// Prints the pages per second and the mean time of each side, and their ratio.
#include <mysql.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "repository/riwayat_repository.hpp"
#include "service/auth_service.hpp"

namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Both sides ask for this page size, and the direct side accepts a page only when it has exactly
// this many rows, so the database must hold at least 50 matching sales.
constexpr long long kLimit = 50;
// Must equal the number of columns in kSqlRiwayatPenjualan: the library expects one output binding
// per result column and would read past the array if the SELECT had more.
constexpr int kColumns = 16;

struct Db {
  std::string host, user, database;
  unsigned port = 0;
};

// Also called from client threads, where it ends the whole process and not just that thread.
[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "riwayat_bench: %s\n", what.c_str());
  std::exit(1);
}

// One side's run: pages done by `clients` threads in `seconds`.
struct Run {
  long pages = 0;
  long failed = 0;
  double seconds = 0;
  double per_second() const { return pages / seconds; }
  // Worked out from the totals, as each client has one request open at a time: 8 clients over 10 s
  // with 4000 pages give 1000 * 10 * 8 / 4000 = 20 ms. Time spent on failed requests is included;
  // no pages at all gives 0.
  double mean_ms(int clients) const { return pages ? 1000.0 * seconds * clients / pages : 0; }
};

template <class Body>
Run run_threads(int clients, double seconds, Body body) {
  std::atomic<long> pages{0}, failed{0};
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < clients; ++i) threads.emplace_back([&] { body(end, pages, failed); });
  }
  // The clock is read after the threads have joined, so pages finished past the deadline count
  // together with the time they took.
  return {pages.load(), failed.load(), std::chrono::duration<double>(Clock::now() - start).count()};
}

Run http_side(int port, const std::string& token, int clients, double seconds) {
  return run_threads(clients, seconds, [&](Clock::time_point end, std::atomic<long>& pages, std::atomic<long>& failed) {
    asio::io_context ioc;
    tcp::socket socket(ioc);
    // Nothing here catches an exception: a connection that cannot be opened or breaks later ends
    // the program, and failed counts only answers other than 200.
    socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    socket.set_option(tcp::no_delay(true));
    // Lives as long as the connection, because a read may leave bytes in it that belong to the
    // next response.
    beast::flat_buffer buffer;
    while (Clock::now() < end) {
      bhttp::request<bhttp::empty_body> req{bhttp::verb::get, fmt::format("/api/pos/riwayat?limit={}", kLimit), 11};
      req.set(bhttp::field::host, "127.0.0.1");
      req.set(bhttp::field::authorization, "Bearer " + token);
      req.keep_alive(true);
      bhttp::write(socket, req);
      bhttp::response<bhttp::string_body> res;
      bhttp::read(socket, buffer, res);
      if (res.result_int() == 200) ++pages;
      else ++failed;
    }
  });
}

Run direct_side(const Db& d, int clients, double seconds) {
  const std::string sql(zenvaro::repository::kSqlRiwayatPenjualan);
  return run_threads(clients, seconds, [&](Clock::time_point end, std::atomic<long>& pages, std::atomic<long>& failed) {
    // Sets up the library's per-thread data before this thread's first call; the matching
    // mysql_thread_end comes after the connection is closed.
    mysql_thread_init();
    MYSQL* m = mysql_init(nullptr);
    if (!mysql_real_connect(m, d.host.c_str(), d.user.c_str(), nullptr, d.database.c_str(), d.port, nullptr, 0))
      die(std::string("connect: ") + mysql_error(m));
    mysql_query(m, "SET time_zone = '+00:00'");
    MYSQL_STMT* stmt = mysql_stmt_init(m);
    // Prepared once per connection, so the measured loop pays for execution and transfer but not
    // for parsing the statement again.
    if (mysql_stmt_prepare(stmt, sql.data(), sql.size())) die(std::string("prepare: ") + mysql_stmt_error(stmt));
    long long params[2] = {kLimit, 0};
    MYSQL_BIND in[2] = {};
    for (int i = 0; i < 2; ++i) {
      in[i].buffer_type = MYSQL_TYPE_LONGLONG;
      // The binding keeps the address and not the value, so params has to stay alive and in place
      // for as long as the statement is executed. The same holds for the output arrays below.
      in[i].buffer = &params[i];
    }
    mysql_stmt_bind_param(stmt, in);
    std::array<std::array<char, 256>, kColumns> cells{};
    std::array<unsigned long, kColumns> lengths{};
    std::array<my_bool, kColumns> nulls{};
    MYSQL_BIND out[kColumns] = {};
    for (int i = 0; i < kColumns; ++i) {
      // Asking for strings makes the library convert each column to text, whatever its type, into
      // a cell of 256 bytes.
      out[i].buffer_type = MYSQL_TYPE_STRING;
      out[i].buffer = cells[i].data();
      out[i].buffer_length = cells[i].size();
      out[i].length = &lengths[i];
      out[i].is_null = &nulls[i];
    }
    mysql_stmt_bind_result(stmt, out);
    while (Clock::now() < end) {
      // Storing the result brings the whole page to the client before the first fetch. On an error
      // the loop tries again until the deadline, counting each failure.
      if (mysql_stmt_execute(stmt) || mysql_stmt_store_result(stmt)) {
        ++failed;
        continue;
      }
      // The fetch loop ends on a non-zero return, be it the end of the rows or an error, so the
      // row count is what tells a full page from a broken one: 49 rows count as failed.
      long rows = 0;
      while (mysql_stmt_fetch(stmt) == 0) ++rows;
      mysql_stmt_free_result(stmt);
      if (rows == kLimit) ++pages;
      else ++failed;
    }
    mysql_stmt_close(stmt);
    mysql_close(m);
    mysql_thread_end();
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7)
    die(fmt::format("usage: {} <server port> <db host> <db port> <db user> <database> <signing key> [clients] "
                    "[seconds]",
                    argv[0]));
  const int port = std::atoi(argv[1]);
  // The fields are host, user, database, port, while the command line puts the port second, hence
  // the order 2, 4, 5, 3.
  const Db d{argv[2], argv[4], argv[5], static_cast<unsigned>(std::atoi(argv[3]))};
  zenvaro::service::pasang_kunci_token(argv[6]);
  const int clients = argc > 7 ? std::atoi(argv[7]) : 8;
  const double seconds = argc > 8 ? std::atof(argv[8]) : 10;
  auto token = zenvaro::service::terbitkan_token("USR-BENCH", "Penguji Beban", "kasir");
  if (!token) die("token: " + token.error());

  // Called while there is only one thread: left to the first mysql_init, this set-up could be run
  // by several clients at once, and it is not thread-safe.
  mysql_library_init(0, nullptr, nullptr);
  // A short warm-up of each side, then the measured runs.
  direct_side(d, clients, 1);
  http_side(port, *token, clients, 1);
  const Run direct = direct_side(d, clients, seconds);
  const Run http = http_side(port, *token, clients, seconds);
  std::printf("history page (limit %lld), %d clients, %.0f s each\n", kLimit, clients, seconds);
  std::printf("direct SELECT : %8.1f pages/s  mean %6.2f ms  (failed %ld)\n", direct.per_second(),
              direct.mean_ms(clients), direct.failed);
  std::printf("GET riwayat   : %8.1f pages/s  mean %6.2f ms  (failed %ld)\n", http.per_second(), http.mean_ms(clients),
              http.failed);
  // Direct over HTTP, so higher means a costlier server: 2000 pages against 800 give 2.50.
  std::printf("ratio (direct pages/s over HTTP pages/s): %.2f\n", direct.per_second() / http.per_second());
  // Both sides return only after their threads have joined, so no connection is open any more at
  // this point.
  mysql_library_end();
  return 0;
}

// The statements behind GET /api/keuangan/profil, sent straight over Connector/C:
// every thread holds one connection and repeats the pool's hand-out test (a ping)
// and the profile SELECT as a prepared statement, reading every column of the row.
//
//   db_baseline <host> <port> <user> <database> [threads=25] [seconds=10]
//
// Prints "<rounds per second> rounds/s" on the first line, then a line of detail.
#include <mysql.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The id_profil = 1 filter goes with the check in run that each execution yields exactly one row.
// The column list can change without touching run, which takes the number and widths of its
// buffers from the statement's metadata.
constexpr const char* kProfileSelect =
    "SELECT id_profil, nama_apotek, alamat_lengkap, nomor_telepon, nomor_sia, nama_apoteker_pengelola, nomor_sipa, "
    "logo_url, pesan_footer_struk, ppn_default_persen, status_pkp, metode_ppn_default, pembulatan_aktif, "
    "kelipatan_pembulatan, metode_pembulatan, mode_produksi FROM profil_apotek WHERE id_profil = 1";

struct Target {
  std::string host, user, database;
  unsigned port = 3306;
};

// Ends the whole process from whichever thread hits the error, so a single failing connection
// stops the run before main prints a rate.
[[noreturn]] void die(const char* what, const char* why) {
  std::fprintf(stderr, "db_baseline: %s: %s\n", what, why);
  std::exit(1);
}

// One connection's loop; counts finished rounds until `stop`.
void run(const Target& t, std::atomic<bool>& ready_to_go, std::atomic<bool>& stop, std::atomic<long>& rounds,
         std::atomic<int>& connected) {
  mysql_thread_init();
  MYSQL* m = mysql_init(nullptr);
  // Set explicitly because the client library would otherwise pick a Unix socket for the host name
  // "localhost", and the run would then measure another transport.
  unsigned protocol = MYSQL_PROTOCOL_TCP;
  mysql_options(m, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (!mysql_real_connect(m, t.host.c_str(), t.user.c_str(), nullptr, t.database.c_str(), t.port, nullptr,
                          CLIENT_FOUND_ROWS))
    die("connect", mysql_error(m));
  MYSQL_STMT* st = mysql_stmt_init(m);
  if (mysql_stmt_prepare(st, kProfileSelect, std::strlen(kProfileSelect)) != 0) die("prepare", mysql_stmt_error(st));

  // Every column read as text into a buffer of its own, as wide as the server declares.
  const unsigned n = mysql_stmt_field_count(st);
  // The metadata is available once the statement is prepared, so the buffers are laid out a single
  // time, before the first execution.
  MYSQL_RES* meta = mysql_stmt_result_metadata(st);
  if (!meta) die("metadata", mysql_stmt_error(st));
  MYSQL_FIELD* fields = mysql_fetch_fields(meta);
  std::vector<MYSQL_BIND> binds(n);
  std::vector<std::vector<char>> bufs(n);
  std::vector<unsigned long> lengths(n);
  std::vector<my_bool> nulls(n);
  for (unsigned i = 0; i < n; ++i) {
    // At least 65 bytes each: a declared length of 11 gives 64 + 1 = 65, one of 400 gives 401. The
    // binds keep pointers into bufs, lengths and nulls, so none of these may be resized after this
    // loop.
    bufs[i].resize(std::max<unsigned long>(fields[i].length, 64) + 1);
    binds[i].buffer_type = MYSQL_TYPE_STRING;
    binds[i].buffer = bufs[i].data();
    binds[i].buffer_length = bufs[i].size();
    binds[i].length = &lengths[i];
    binds[i].is_null = &nulls[i];
  }
  // The fields array belongs to meta, so this has to come after the loop that reads the lengths.
  mysql_free_result(meta);
  // Counted only after connecting, preparing and allocating, which keeps that setup out of the
  // measured time.
  connected.fetch_add(1);
  while (!ready_to_go.load(std::memory_order_acquire)) std::this_thread::yield();

  // Kept local and added to the shared total once at the end, so the threads do not contend for
  // one counter in every round.
  long done = 0;
  while (!stop.load(std::memory_order_relaxed)) {
    if (mysql_ping(m) != 0) die("ping", mysql_error(m));
    if (mysql_stmt_execute(st) != 0) die("execute", mysql_stmt_error(st));
    if (mysql_stmt_bind_result(st, binds.data()) != 0) die("bind", mysql_stmt_error(st));
    int got = 0;
    for (;;) {
      int rc = mysql_stmt_fetch(st);
      if (rc == MYSQL_NO_DATA) break;
      if (rc == 1) die("fetch", mysql_stmt_error(st));
      ++got;
    }
    // The result has to be released before the next ping, as a connection accepts no new command
    // while a result is pending.
    mysql_stmt_free_result(st);
    if (got != 1) die("fetch", "the profile row is missing");
    ++done;
  }
  rounds.fetch_add(done);
  mysql_stmt_close(st);
  mysql_close(m);
  mysql_thread_end();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s <host> <port> <user> <database> [threads=25] [seconds=10]\n", argv[0]);
    return 2;
  }
  // Target's members are ordered host, user, database, port, while the command line has the port
  // second, hence the jump from argv[1] to argv[3].
  Target t{argv[1], argv[3], argv[4], static_cast<unsigned>(std::atoi(argv[2]))};
  const int threads = argc > 5 ? std::atoi(argv[5]) : 25;
  const double seconds = argc > 6 ? std::atof(argv[6]) : 10.0;
  // Written as a negated range so that NaN is refused too. Text that is not a number becomes 0 in
  // atoi and atof and is refused here as well.
  if (threads < 1 || threads > 1000 || !(seconds > 0 && seconds <= 3600)) {
    std::fprintf(stderr, "db_baseline: threads must be 1..1000 and seconds 0..3600\n");
    return 2;
  }
  // Called before any thread starts, because initialising the library is not thread-safe.
  if (mysql_library_init(0, nullptr, nullptr) != 0) die("init", "mysql_library_init failed");

  std::atomic<bool> go{false}, stop{false};
  std::atomic<long> rounds{0};
  std::atomic<int> connected{0};
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) pool.emplace_back(run, std::cref(t), std::ref(go), std::ref(stop), std::ref(rounds),
                                                      std::ref(connected));
  while (connected.load() < threads) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  const auto start = std::chrono::steady_clock::now();
  go.store(true, std::memory_order_release);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop.store(true);
  // Each thread finishes its current round and adds its count before it ends, so the total is
  // complete only after the joins. The clock is read after them as well: if the last rounds end at
  // 10.02 s, the division uses 10.02, not 10.
  for (auto& th : pool) th.join();
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::printf("%.0f rounds/s\n", static_cast<double>(rounds.load()) / elapsed);
  std::printf("%d connections, %ld rounds (ping + profile SELECT) in %.2f s\n", threads, rounds.load(), elapsed);
  mysql_library_end();
  return 0;
}

// Sales under load: POST /api/pos/penjualan over HTTP against the same sale sent as
// plain prepared statements, then the server at a fixed rate. Run by penjualan_bench.sh,
// which prepares the database and the server:
//
//   penjualan_bench <server port> <database url> <signing key> <drugs> [clients] [seconds]
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "db/database.hpp"
#include "repository/nomor_dokumen_repository.hpp"
#include "service/auth_service.hpp"
#include "util/try.hpp"

namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace asio = boost::asio;
namespace db = zenvaro::db;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// These three are filled by main before the first client thread starts and are only read after
// that, so the threads share them without a lock. A new setting used by the threads must follow
// the same order.
int g_port = 0;
int g_drugs = 0;
std::string g_token;

// Three distinct drugs of the fixture: OBT-<n>, unit n, one unit each at 1000.
std::array<int, 3> pick(std::mt19937& rng) {
  // g_drugs must be at least 3: with fewer, no third distinct number exists and the redraw below
  // would not end.
  std::uniform_int_distribution<int> d(1, g_drugs);
  std::array<int, 3> v{};
  for (int i = 0; i < 3; ++i) {
    int x;
    // Only the i places already filled are searched, so the zeros behind them play no part. With 7
    // and 2 chosen, another 7 is drawn again and a 5 is kept.
    do x = d(rng);
    while (std::find(v.begin(), v.begin() + i, x) != v.begin() + i);
    v[i] = x;
  }
  return v;
}

// The amounts are fixed for three lines of one unit at 1000: 3000 in total, of which 297 is tax
// and 2703 the base, paid exactly in cash. Another line count or price means changing them here
// and in the literals of raw_sale, or the two sides no longer make the same sale.
std::string cart_body(const std::array<int, 3>& drugs) {
  std::string items;
  for (int n : drugs)
    items += fmt::format(R"({}{{"id_obat":"OBT-{}","id_satuan":{},"jumlah":1,"harga_satuan":1000}})",
                         items.empty() ? "" : ",", n, n);
  return fmt::format(R"({{"metode_pembayaran":"tunai","nominal_tunai":3000,"nominal_non_tunai":0,)"
                     R"("diskon_nominal":0,"biaya_resep_embalase":0,"ppn_nominal":297,"nominal_bayar":3000,)"
                     R"("items":[{}]}})",
                     items);
}

// One keep-alive connection, owned by one thread. The socket is built on ioc and so has to be
// declared after it; buffer belongs to the connection too, since a read may take in more bytes
// than one response needs.
struct Client {
  asio::io_context ioc;
  tcp::socket socket{ioc};
  beast::flat_buffer buffer;

  void connect() {
    socket = tcp::socket(ioc);
    socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(g_port)});
    // Without this a small write may be held back until earlier data is acknowledged, and that
    // wait would show up as server latency.
    socket.set_option(tcp::no_delay(true));
  }
  // The status, or 0 when the connection failed.
  int post(const std::string& body) {
    // A kept connection may have been closed by the server since the last sale, which only shows
    // when writing or reading fails. The second attempt then goes out on a new connection, and the
    // caller's timing covers both.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        if (!socket.is_open()) connect();
        bhttp::request<bhttp::string_body> req{bhttp::verb::post, "/api/pos/penjualan", 11};
        req.set(bhttp::field::host, "127.0.0.1");
        req.set(bhttp::field::content_type, "application/json");
        req.set(bhttp::field::authorization, "Bearer " + g_token);
        req.keep_alive(true);
        req.body() = body;
        // Sets Content-Length from the body, so it has to come after the body is assigned.
        req.prepare_payload();
        bhttp::write(socket, req);
        bhttp::response<bhttp::string_body> res;
        bhttp::read(socket, buffer, res);
        if (!res.keep_alive()) socket.close();
        if (res.result_int() != 200 && std::getenv("BENCH_VERBOSE")) std::fprintf(stderr, "%s\n", res.body().c_str());
        return static_cast<int>(res.result_int());
      } catch (const std::exception&) {
        // The overload with an error code keeps a failing close from throwing out of this handler.
        // Clearing the buffer matters as much: leftover bytes of a broken response would be parsed
        // as the start of the next one.
        beast::error_code ignored;
        socket.close(ignored);
        buffer.clear();
      }
    }
    return 0;
  }
};

// Each thread fills its own and run_threads merges them. ms takes a time for each request whatever
// its outcome, so the percentiles include refused and failed sales, while the throughput printed
// later counts ok alone.
struct Figures {
  std::vector<double> ms;
  long ok = 0, refused = 0, server_error = 0, failed = 0;
  void add(const Figures& o) {
    ms.insert(ms.end(), o.ms.begin(), o.ms.end());
    ok += o.ok, refused += o.refused, server_error += o.server_error, failed += o.failed;
  }
  void count(int status, double elapsed_ms) {
    ms.push_back(elapsed_ms);
    // The order sorts out the rest: 503 is a server error, 0 a failed connection, and what remains
    // is refused, such as 409 but also a success code other than 200.
    if (status == 200) ++ok;
    else if (status >= 500) ++server_error;
    else if (status == 0) ++failed;
    else ++refused;
  }
  // Sorts ms in place, which is why it and its callers need a non-const Figures. The index is p
  // times the count, rounded down: 200 samples at 0.50 give index 100, the 101st smallest. The min
  // keeps p = 1 on the last element.
  double pct(double p) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * static_cast<double>(ms.size())))];
  }
};

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Starts n threads that each call body(i, end, f) once. Nothing interrupts a body: it has to watch
// end itself or stop by a rule of its own, and the call returns when the slowest one is done.
template <class Body>
Figures run_threads(int n, double seconds, Body body) {
  Figures all;
  std::mutex m;
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  {
    // The jthreads join when this block closes, so all is complete, and no longer written to,
    // before it is returned.
    std::vector<std::jthread> threads;
    for (int i = 0; i < n; ++i)
      threads.emplace_back([&, i] {
        // Counting into a local keeps the lock out of the measured loop; it is taken once per
        // thread, for the merge.
        Figures f;
        body(i, end, f);
        std::lock_guard lock(m);
        all.add(f);
      });
  }
  return all;
}

// Closed loop: a client sends its next sale only after the answer to the last, so a slower server
// is also asked for less. The seed depends only on the thread's number, which gives a client the
// same sequence of carts in each run.
Figures http_closed_loop(int clients, double seconds) {
  return run_threads(clients, seconds, [](int i, Clock::time_point end, Figures& f) {
    std::mt19937 rng(1000 + i);
    Client c;
    while (Clock::now() < end) {
      const std::string body = cart_body(pick(rng));
      // Read after the cart is built, so drawing drugs and formatting JSON stay out of the
      // latency.
      const auto t = Clock::now();
      const int status = c.post(body);
      f.count(status, ms_since(t));
    }
  });
}

// The sale's statements as the service sends them, without HTTP, JSON or rules.
db::Result<void> raw_sale(db::Connection& c, const std::array<int, 3>& drugs, const std::string& awalan_nota,
                          const std::string& awalan_jurnal) {
  std::array<std::string, 3> ids;
  for (int i = 0; i < 3; ++i) ids[i] = fmt::format("OBT-{}", drugs[i]);
  std::array<std::string, 3> sorted = ids;
  // Text order, so OBT-10 comes before OBT-2. The sorted ids only feed the IN lists; ids keeps the
  // cart's order for the unit look-ups.
  std::sort(sorted.begin(), sorted.end());
  const db::Params in3 = {sorted[0], sorted[1], sorted[2]};

  // Before the transaction: units, batches, profile, session, mapping.
  for (int i = 0; i < 3; ++i)
    if (auto r = c.fetch_optional("SELECT faktor_kali FROM satuan_obat WHERE id_satuan = ? AND id_obat = ? LIMIT 1",
                                  {drugs[i], ids[i]});
        !r)
      return std::unexpected(r.error());
  // The rows of these first reads are dropped; they are here for their cost, and only an error
  // ends the sale.
  if (auto r = c.fetch_all("SELECT id_batch, id_obat, status_batch, sisa_stok + 0.0 AS sisa_stok, "
                           "harga_beli_satuan_dasar + 0.0 AS hpp FROM batch_obat WHERE (id_obat IN (?, ?, ?) AND "
                           "status_batch = 'aktif' AND sisa_stok > 0) ORDER BY tanggal_kadaluarsa ASC, id_batch ASC",
                           in3);
      !r)
    return std::unexpected(r.error());
  if (auto r = c.fetch_optional("SELECT * FROM profil_apotek WHERE id_profil = 1"); !r) return std::unexpected(r.error());
  if (auto r = c.fetch_optional("SELECT id_sesi FROM sesi_kasir WHERE id_terminal = ? AND status = 'buka' "
                                "ORDER BY id_sesi DESC LIMIT 1",
                                {std::string_view("KASIR-01")});
      !r)
    return std::unexpected(r.error());
  if (auto r = c.fetch_all("SELECT kunci_transaksi, kode_akun FROM pemetaan_akun"); !r)
    return std::unexpected(r.error());

  // As the pool begins a write transaction: autocommit off, the marker row first.
  ZV_TRY_VOID(db::discard(
      c.execute("CREATE TEMPORARY TABLE IF NOT EXISTS zv_penanda (n TINYINT NOT NULL) ENGINE=InnoDB")));
  // This setting stays with the connection, which the same thread uses for its next sale, so both
  // the rollback and the commit path below switch it back on.
  ZV_TRY_VOID(c.run_control("SET autocommit = 0"));
  ZV_TRY_VOID(c.run_control("START TRANSACTION"));
  ZV_TRY_VOID(db::discard(c.execute("INSERT INTO zv_penanda (n) VALUES (1)")));
  // A lambda so that a failing step returns from here and not from raw_sale: each error then
  // reaches the one rollback below.
  auto body = [&]() -> db::Result<void> {
    ZV_TRY(auto batch_ids, c.fetch_all("SELECT id_batch FROM batch_obat WHERE id_obat IN (?, ?, ?) AND "
                                       "status_batch = 'aktif' AND sisa_stok > 0 ORDER BY id_batch",
                                       in3));
    std::vector<db::Param> bid;
    for (const auto& r : batch_ids) bid.emplace_back(*r.get<std::int32_t>("id_batch"));
    // Locks are taken in a fixed order: drugs by id, units by number, batches, then the counter
    // rows. Two sales sharing a drug therefore queue at the first common row instead of each
    // holding what the other waits for.
    ZV_TRY(auto obat, c.fetch_all("SELECT id_obat FROM obat WHERE id_obat IN (?, ?, ?) ORDER BY id_obat FOR UPDATE",
                                  in3));
    (void)obat;
    // Each line's unit, locked and marked as in use, in ascending id_satuan.
    std::array<int, 3> satuan = drugs;
    std::sort(satuan.begin(), satuan.end());
    for (int i = 0; i < 3; ++i) {
      ZV_TRY(auto f, c.fetch_optional("SELECT faktor_kali FROM satuan_obat WHERE id_satuan = ? AND id_obat = ? LIMIT 1 "
                                      "FOR UPDATE",
                                      {satuan[i], fmt::format("OBT-{}", satuan[i])}));
      (void)f;
      ZV_TRY_VOID(db::discard(c.execute("UPDATE satuan_obat SET versi = versi + 1 WHERE id_satuan = ?", {satuan[i]})));
    }
    std::string marks;
    // Three batches give "?, ?, ?". With no batch in stock the list would be empty, which MySQL
    // rejects as a syntax error, so that sale is rolled back and counted as an error.
    for (std::size_t i = 0; i < bid.size(); ++i) marks += i ? ", ?" : "?";
    ZV_TRY(auto batches, c.fetch_all("SELECT id_batch, id_obat, sisa_stok + 0.0 AS sisa_stok FROM batch_obat WHERE "
                                     "id_batch IN (" + marks + ") ORDER BY tanggal_kadaluarsa, id_batch FOR UPDATE",
                                     std::span<const db::Param>(bid)));

    // Gives the next number for a prefix. The counter row stays locked until commit or rollback,
    // so concurrent sales pass through here one at a time and cannot draw the same number. Table
    // and column names are formatted into the SQL because placeholders cannot stand for
    // identifiers; pass only literals.
    auto nomor = [&](std::string_view tabel, std::string_view kolom, const std::string& awalan)
        -> db::Result<std::string> {
      // Makes sure there is a row to lock: a new prefix starts at 0, and an existing counter is
      // set to its own value, which leaves it unchanged.
      ZV_TRY_VOID(db::discard(c.execute("INSERT INTO kunci_nomor_dokumen (nama_tabel, awalan, urutan_terakhir) "
                                        "VALUES (?, ?, 0) ON DUPLICATE KEY UPDATE urutan_terakhir = urutan_terakhir",
                                        {tabel, awalan})));
      ZV_TRY(auto row, c.fetch_one("SELECT urutan_terakhir FROM kunci_nomor_dokumen WHERE nama_tabel = ? AND "
                                   "awalan = ? FOR UPDATE",
                                   {tabel, awalan}));
      // SUBSTRING counts from 1, so a prefix of 13 characters has its number starting at position
      // 14.
      const auto mulai = static_cast<std::int64_t>(awalan.size() + 1);
      ZV_TRY(auto maks, c.fetch_one(fmt::format("SELECT CAST(IFNULL(MAX(CAST(SUBSTRING({0}, ?) AS UNSIGNED)), 0) AS "
                                                "UNSIGNED) AS urutan FROM {1} WHERE {0} LIKE ? AND SUBSTRING({0}, ?) "
                                                "REGEXP '^[0-9]+$'",
                                                kolom, tabel),
                                    {mulai, awalan + "%", mulai}));
      // The higher of counter and table wins: a counter at 41 with 57 already in the table gives
      // 58, and two zeros give 1. The table's maximum is taken over numbers, since as text 9999
      // would beat 10000.
      const auto berikut = std::max(*row.get<std::uint64_t>("urutan_terakhir"), *maks.get<std::uint64_t>("urutan")) + 1;
      ZV_TRY_VOID(db::discard(c.execute(
          "UPDATE kunci_nomor_dokumen SET urutan_terakhir = ? WHERE nama_tabel = ? AND awalan = ?",
          {berikut, tabel, awalan})));
      // Four digits are a minimum: 7 becomes 0007, while 12345 is written in full.
      return fmt::format("{}{:04}", awalan, berikut);
    };

    ZV_TRY(const std::string nota, nomor("penjualan", "nomor_nota", awalan_nota));
    ZV_TRY_VOID(db::discard(c.execute(
        "INSERT INTO penjualan (nomor_nota, tanggal_waktu, id_sesi, id_pelanggan, id_jenis_harga, jenis_penjualan, "
        "metode_pembayaran, nominal_tunai, nominal_non_tunai, biaya_admin_bank, total_bruto, diskon_nominal, "
        "biaya_resep_embalase, tipe_ppn, dpp_nominal, ppn_nominal, pembulatan, total_netto, total_hpp, nominal_bayar, "
        "nominal_kembali, id_pengguna, status, status_pembayaran) VALUES (?, NOW(), NULL, NULL, 'UMUM', 'bebas', "
        "'tunai', 3000, 0, 0.00, 3000, 0, 0, 'include', 2703, 297, 0, 3000, 1800, 3000, 0, 'USR-BENCH', 'selesai', "
        "'lunas')",
        {nota})));
    // Runs once per locked batch, not per cart line. The sale's fixed totals, 3000 and a cost of
    // 1800 as 3 times 600, hold only if each drug has exactly one active batch with stock.
    for (const auto& b : batches) {
      const auto id_batch = *b.get<std::int32_t>("id_batch");
      const auto id_obat = *b.get<std::string>("id_obat");
      // Skips "OBT-": OBT-17 gives 17, which in the fixture is also the drug's unit.
      const std::int32_t satuan = std::stoi(id_obat.substr(4));
      ZV_TRY_VOID(db::discard(c.execute(
          "INSERT INTO detail_penjualan (nomor_nota, biaya_jasa_racik, id_obat, id_satuan, id_batch, jumlah, "
          "faktor_kali, jumlah_satuan_dasar, harga_satuan, diskon_persen, subtotal, hpp_satuan_dasar, total_hpp) "
          "VALUES (?, 0, ?, ?, ?, 1, 1, 1, 1000, 0, 1000, 600, 600)",
          {nota, id_obat, satuan, id_batch})));
      ZV_TRY(auto u, c.execute("UPDATE batch_obat SET sisa_stok = sisa_stok - 1 WHERE id_batch = ? AND "
                               "status_batch = 'aktif' AND sisa_stok >= 1",
                               {id_batch}));
      (void)u;
      ZV_TRY_VOID(db::discard(
          c.execute("UPDATE obat SET stok_sekarang = stok_sekarang - 1 WHERE id_obat = ?", {id_obat})));
      // Has to follow the batch update: saldo_akhir is read from the batch row, so a stock of 40
      // is recorded as 39 after this sale.
      ZV_TRY_VOID(db::discard(c.execute(
          "INSERT INTO kartu_stok (id_obat, id_batch, tanggal_waktu, jenis_mutasi, nomor_referensi, masuk, keluar, "
          "saldo_akhir, keterangan, id_pengguna) SELECT ?, ?, NOW(), 'penjualan', ?, 0, 1, sisa_stok, "
          "'Penjualan kasir POS', 'USR-BENCH' FROM batch_obat WHERE id_batch = ?",
          {id_obat, id_batch, nota, id_batch})));
    }
    ZV_TRY(const std::string jr, nomor("jurnal", "nomor_jurnal", awalan_jurnal));
    ZV_TRY_VOID(db::discard(c.execute("INSERT INTO jurnal (nomor_jurnal, nomor_bukti, tanggal, jam, keterangan, "
                                      "id_pengguna) VALUES (?, ?, CURRENT_DATE(), CURRENT_TIME(), ?, 'USR-BENCH')",
                                      {jr, nota, "PENJUALAN OBAT NOTA " + nota + ", OLEH USR-BENCH"})));
    // Account, debit, credit. The entry balances at 4800 on each side: 3000 + 1800 against 2703 +
    // 297 + 1800.
    const std::array<std::tuple<const char*, double, double>, 5> lines{{{"111010", 3000, 0},
                                                                        {"410010", 0, 2703},
                                                                        {"213010", 0, 297},
                                                                        {"510010", 1800, 0},
                                                                        {"114010", 0, 1800}}};
    for (const auto& [kode, d, k] : lines)
      ZV_TRY_VOID(db::discard(c.execute(
          "INSERT INTO detail_jurnal (nomor_jurnal, kode_akun, debet, kredit) VALUES (?, ?, ?, ?)",
          {jr, std::string_view(kode), d, k})));
    return {};
  };
  auto r = body();
  // Last statement before the commit; if it fails, the sale is rolled back just as if a step of
  // the body had failed.
  if (r) r = db::discard(c.execute("DELETE FROM zv_penanda"));
  if (!r) {
    (void)c.run_control("ROLLBACK");
    (void)c.run_control("SET autocommit = 1");
    return r;
  }
  // The result is kept while autocommit is restored and returned after it, so a failed commit is
  // not counted as a sale.
  auto committed = c.run_control("COMMIT");
  ZV_TRY_VOID(c.run_control("SET autocommit = 1"));
  return committed;
}

// The prefixes are worked out once and shared, so all threads compete for the same two counter
// rows and no sale's time includes building them.
Figures raw_closed_loop(const db::Pool& pool, int clients, double seconds) {
  const std::string awalan_nota = zenvaro::repository::awalan_harian("NOT-") + "-";
  const std::string awalan_jurnal = zenvaro::repository::awalan_harian("JR-") + "-";
  return run_threads(clients, seconds, [&](int i, Clock::time_point end, Figures& f) {
    std::mt19937 rng(5000 + i);
    // Held for the whole run, which keeps the pool's hand-out out of the sale times. A thread that
    // gets no connection reports it and adds nothing; the others carry on.
    auto conn = pool.acquire();
    if (!conn) {
      std::fprintf(stderr, "raw: %s\n", conn.error().message.c_str());
      return;
    }
    while (Clock::now() < end) {
      const auto drugs = pick(rng);
      const auto t = Clock::now();
      auto r = raw_sale(**conn, drugs, awalan_nota, awalan_jurnal);
      if (!r && std::getenv("BENCH_VERBOSE")) std::fprintf(stderr, "raw: %s\n", r.error().message.c_str());
      // Borrowed status codes: a database error lands under 5xx, and refused and failed stay 0 on
      // this side.
      f.count(r ? 200 : 500, ms_since(t));
    }
  });
}

// Sales due every 1/rate seconds, spread over `clients` connections; latency counts from
// the moment a sale was due.
Figures http_fixed_rate(int clients, double rate, double seconds) {
  const auto start = Clock::now();
  const long total = static_cast<long>(rate * seconds);
  // Shared by the clients: each fetch_add hands out a different sale number, so whichever
  // connection is free takes the next one due.
  std::atomic<long> next{0};
  const auto interval = std::chrono::duration<double>(1.0 / rate);
  return run_threads(clients, seconds + 5, [&](int i, Clock::time_point, Figures& f) {
    std::mt19937 rng(9000 + i);
    Client c;
    // Ends by count, not by the clock, so overdue sales are still sent. At 50 a second sale 100 is
    // due 2 s after the start; when all clients are busy then, the sleep returns at once for the
    // one that comes late, and its delay counts as latency.
    for (long k; (k = next.fetch_add(1)) < total;) {
      const auto due = start + std::chrono::duration_cast<Clock::duration>(interval * static_cast<double>(k));
      std::this_thread::sleep_until(due);
      const std::string body = cart_body(pick(rng));
      const int status = c.post(body);
      f.count(status, ms_since(due));
    }
  });
}

// Stops at the first table that fails. Deleting the counters restarts numbering at 1. Stock is not
// put back, so the fixture needs enough for all phases together.
bool kosongkan(const db::Pool& pool) {
  for (const char* t : {"penjualan", "detail_penjualan", "kartu_stok", "jurnal", "detail_jurnal", "kunci_nomor_dokumen"})
    if (auto r = pool.execute(fmt::format("DELETE FROM {}", t)); !r) {
      std::fprintf(stderr, "%s: %s\n", t, r.error().message.c_str());
      return false;
    }
  return true;
}

void print(const char* label, Figures& f, double seconds) {
  std::printf("%-28s %8.1f sales/s   p50 %7.2f ms   p99 %7.2f ms   ok %ld  refused %ld  5xx %ld  failed %ld\n", label,
              static_cast<double>(f.ok) / seconds, f.pct(0.50), f.pct(0.99), f.ok, f.refused, f.server_error, f.failed);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s <server port> <database url> <signing key> <drugs> [clients] [seconds]\n", argv[0]);
    return 2;
  }
  g_port = std::atoi(argv[1]);
  const std::string url = argv[2];
  // Has to come before the token is issued, and the key must be the server's own, or the server
  // will not accept the signature.
  zenvaro::service::pasang_kunci_token(argv[3]);
  g_drugs = std::atoi(argv[4]);
  const int clients = argc > 5 ? std::atoi(argv[5]) : 16;
  const double seconds = argc > 6 ? std::atof(argv[6]) : 10;
  auto token = zenvaro::service::terbitkan_token("USR-BENCH", "Penguji Beban", "kasir");
  if (!token) {
    std::fprintf(stderr, "token: %s\n", token.error().c_str());
    return 1;
  }
  g_token = *token;

  db::PoolOptions options;
  // One connection per client, since each raw client keeps its own until the run ends.
  options.min_connections = static_cast<std::size_t>(clients);
  options.max_connections = static_cast<std::size_t>(clients);
  auto pool = db::Pool::open(url, options);
  if (!pool) {
    std::fprintf(stderr, "database: %s\n", pool.error().message.c_str());
    return 1;
  }

  std::printf("%d clients, %.0f s each, 3-line carts over %d drugs\n", clients, seconds, g_drugs);
  // Each phase starts from empty sales tables: the next number's look-up reads the day's
  // numbers, so a fuller table is a slower one.
  if (!kosongkan(*pool)) return 1;
  Figures raw = raw_closed_loop(*pool, clients, seconds);
  print("statements, Connector/C", raw, seconds);
  if (!kosongkan(*pool)) return 1;
  Figures http = http_closed_loop(clients, seconds);
  print("server, HTTP", http, seconds);
  // The floors of 1 sale and 1e-9 ms avoid a division by zero when a run produced nothing. A
  // throughput of 0.80 means 80 sales by the server for 100 by plain statements; a latency ratio
  // above 1 means the server took longer.
  std::printf("throughput server/statements: %.2f   p50 ratio %.2f   p99 ratio %.2f\n",
              static_cast<double>(http.ok) / static_cast<double>(std::max(raw.ok, 1L)),
              http.pct(0.5) / std::max(raw.pct(0.5), 1e-9), http.pct(0.99) / std::max(raw.pct(0.99), 1e-9));

  // With 8 connections at 50 sales a second, each has 160 ms per sale before the schedule starts
  // to slip.
  Figures fixed = http_fixed_rate(8, 50, seconds);
  print("server at 50 sales/s", fixed, seconds);
  // Only 5xx answers in the two server runs turn the exit status to 1; refused and failed sales
  // are left to the printed lines.
  return (http.server_error || fixed.server_error) ? 1 : 0;
}

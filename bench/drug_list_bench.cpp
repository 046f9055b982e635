// The drug list, GET /api/inventori/obat, against the floor under it: the same four
// SELECT statements with the same parameters sent straight over Connector/C (prepared
// statements, binary results, every row fetched, nothing built from them).
//
// A private database holds 1,000 drugs, each with 3 units, 4 prices per unit, 2 active
// batches and 2 indications. The route runs in this process on the application's route
// table and is read by one keep-alive client, whole body included. The last line gives
// both times and their ratio; on a busy machine run
//   drug_list_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// for the medians of interleaved runs.
//
// The database server is the one in ZV_TEST_MARIADB_DIR when set, else a private one
// started for this run (scripts/mariadb.sh, --fast settings).
#include <benchmark/benchmark.h>
#include <mysql.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "reporter.hpp"
#include "route_bench.hpp"
#include "config/routes.hpp"
#include "repository/obat_repository.hpp"
#include "support/http_client.hpp"
#include "support/test_db.hpp"
#include "support_http/in_process_server.hpp"

namespace {

using zenvaro::testing::HttpConnection;
using zenvaro::testing::InProcessServer;
using zenvaro::testing::TestDatabase;

// Sets the amount of seeded data and also the row counts both benchmarks check, so the two stay in
// step when it changes.
constexpr int kDrugs = 1000;
constexpr int kIndications = 40;

// Rows in batches of 500 per INSERT.
template <class F>
void insert_rows(TestDatabase& db, std::string_view head, int count, F&& row) {
  std::string sql;
  for (int i = 0; i < count; ++i) {
    if (i % 500 == 0) {
      // Sends the finished batch before a new one begins. At i = 0 there is nothing to send; with
      // 1,000 rows the first 500 go out at i = 500 and the rest after the loop. A count of 0 sends
      // no statement.
      if (!sql.empty()) db.exec(sql + ";");
      sql = std::string(head) + " VALUES ";
    } else {
      sql += ", ";
    }
    sql += row(i);
  }
  if (!sql.empty()) db.exec(sql + ";");
}

// The index is zero-based and the id one-based: 0 gives OBT-00001 and 999 gives OBT-01000. The
// fixed width makes text order equal to number order.
std::string drug_id(int i) { return fmt::format("OBT-{:05}", i + 1); }

// Fills the tables parents first. Rows find their parents by arithmetic on the running index
// instead of by queries, so the divisors in the lambdas must agree with the row counts: unit u
// belongs to drug u / 3, price p to unit p / 4 + 1, batch b to drug b / 2.
void seed(TestDatabase& db) {
  insert_rows(db, "INSERT INTO master_indikasi (nama_indikasi, kategori_keluhan, deskripsi)", kIndications,
              [](int i) { return fmt::format("('Keluhan {:02}', 'Umum', 'Keterangan keluhan {:02}')", i + 1, i + 1); });
  insert_rows(db,
              "INSERT INTO obat (id_obat, nama_obat, id_kategori, id_golongan, satuan_dasar, stok_minimal, "
              "stok_sekarang, margin_jual_persen, lokasi_rak, kandungan_zat_aktif, indikasi_singkat, "
              "aturan_pakai_default, kondisi_penyimpanan, status_aktif)",
              kDrugs, [](int i) {
                // The values cycle with different periods. Strength and pack size together repeat
                // after 900 drugs, so drugs 0 and 900 share the name with 100 mg and pack 1; only
                // the id tells them apart.
                return fmt::format(
                    "('{}', 'Paracetamol {} mg \"forte\" isi {}', 1, {}, 'Tablet', {}, 0, {}.50, 'Rak {}-{}', "
                    "'Paracetamolum {} mg', 'Demam dan nyeri ringan', '3 x sehari 1 tablet sesudah makan', "
                    "'suhu_ruang', 1)",
                    drug_id(i), 100 + i % 900, i % 50 + 1, i % 7 + 1, i % 20, i % 40, i % 30, i % 9, 100 + i % 900);
              });
  const char* units[] = {"Box", "Strip", "Tablet"};
  const int factors[] = {100, 10, 1};
  insert_rows(db,
              "INSERT INTO satuan_obat (id_satuan, id_obat, nama_satuan, faktor_kali, harga_beli, barcode, "
              "apakah_satuan_beli, apakah_satuan_jual)",
              kDrugs * 3, [&](int u) {
                // For u = 4, k is 1: the row is unit 5, the Strip of drug OBT-00002, with factor
                // 10 and purchase price 5000.25. The Tablet (k = 2) gets an empty barcode and is
                // not marked as a purchase unit.
                const int k = u % 3;
                std::string barcode = k == 2 ? "''" : fmt::format("'899{:010}'", u);
                // The unit id is written explicitly as u + 1, so that the price rows below can
                // name their unit without reading generated ids back.
                return fmt::format("({}, '{}', '{}', {}, {}.25, {}, {}, 1)", u + 1, drug_id(u / 3), units[k],
                                   factors[k], 500 * factors[k], barcode, k == 2 ? 0 : 1);
              });
  const char* tiers[] = {"UMUM", "GROSIR", "MITRA", "KARYAWAN"};
  insert_rows(db, "INSERT INTO harga_satuan_obat (id_satuan, id_jenis_harga, harga_jual, diskon_maksimal_persen)",
              kDrugs * 12, [&](int p) {
                // For p = 17: unit 17 / 4 + 1 = 5, tier GROSIR, price 700 * 2 - 50 = 1350. Each
                // further tier is 50 cheaper than the one before it.
                return fmt::format("({}, '{}', {}.00, 5)", p / 4 + 1, tiers[p % 4], 700 * (p / 4 % 3 + 1) - 50 * (p % 4));
              });
  insert_rows(db,
              "INSERT INTO batch_obat (id_obat, nomor_batch, tanggal_kadaluarsa, sisa_stok, harga_beli_satuan_dasar, "
              "margin_persen, harga_jual_satuan_dasar, status_aktif, status_batch)",
              kDrugs * 2, [](int b) {
                // The day stays within 1 to 28, so it is valid in every month. For b = 5 the row
                // belongs to OBT-00003, expires on 2029-06-06 and has 15 in stock.
                return fmt::format("('{}', 'B{:06}', '202{}-{:02}-{:02}', {}.00, 480.00, 25.00, 600.00, 1, 'aktif')",
                                   drug_id(b / 2), b, 7 + b % 3, b % 12 + 1, b % 28 + 1, 10 + b % 200);
              });
  insert_rows(db, "INSERT INTO obat_indikasi (id_obat, id_indikasi)", kDrugs * 2, [](int x) {
    const int i = x / 2;
    // The two indications of a drug lie 7 apart modulo 40, so they always differ and no pair is
    // inserted twice. For i = 35 they are 36 and 3.
    return fmt::format("('{}', {})", drug_id(i), x % 2 == 0 ? i % kIndications + 1 : (i + 7) % kIndications + 1);
  });
}

struct Setup {
  // Members are destroyed in reverse order, so the server goes before the database whose pool it
  // was given. Keep the database first.
  std::unique_ptr<TestDatabase> db;
  std::unique_ptr<InProcessServer> server;
};
// The benchmark functions receive nothing but their state, so they reach the database and server
// through this pointer. It is set only while main runs the benchmarks and does not own the object.
Setup* g_setup = nullptr;

// The direct path ------------------------------------------------------------------

[[noreturn]] void fail(const std::string& what) { zenvaro::bench::gagal("drug_list_bench", what); }

// One result column bound in its binary form.
struct Cell {
  // Which of i, d, t and buf receives the value depends on the column type chosen in fetch. Text
  // longer than the 256 bytes of buf ends the run instead of being cut silently.
  long long i = 0;
  double d = 0;
  MYSQL_TIME t{};
  char buf[256];
  unsigned long length = 0;
  my_bool is_null = 0;
  my_bool error = 0;
};

// Holds one connection and the buffers for parameters and results. As members, the vectors keep
// their capacity from one statement and one round to the next, so repeated rounds need few
// allocations of their own.
class Direct {
 public:
  explicit Direct(const std::string& database) : m_(mysql_init(nullptr)) {
    const auto& s = zenvaro::testing::test_server();
    unsigned protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(m_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_options(m_, MYSQL_OPT_PROTOCOL, &protocol);
    if (!mysql_real_connect(m_, s.host.c_str(), "root", nullptr, database.c_str(), s.port, nullptr, CLIENT_FOUND_ROWS))
      fail(std::string("connect: ") + mysql_error(m_));
    // Prepared here with default filters, outside the timed rounds. The SQL text comes from the
    // same repository function family that run uses for the other statements, so this file repeats
    // no query.
    obat_ = prepare(zenvaro::repository::sql_daftar_obat({}));
  }
  ~Direct() {
    // The statement belongs to the connection and is closed before it.
    mysql_stmt_close(obat_);
    mysql_close(m_);
  }

  struct Counts {
    std::size_t obat = 0, satuan = 0, batch = 0, indikasi = 0;
  };

  // The drug statement (prepared once, as the server caches it), then the three
  // statements over the ids, prepared and closed each time as the server does.
  Counts run() {
    Counts c;
    std::vector<std::string> ids;
    ids.reserve(kDrugs);
    // This must run first: it fills ids, from which the other statements get both their
    // placeholder count and their parameters.
    c.obat = fetch(obat_, {}, &ids);
    using zenvaro::repository::sql_batch_aktif;
    using zenvaro::repository::sql_indikasi_obat;
    using zenvaro::repository::sql_satuan_obat;
    c.satuan = once(sql_satuan_obat(ids.size()), ids);
    c.batch = once(sql_batch_aktif(ids.size()), ids);
    c.indikasi = once(sql_indikasi_obat(ids.size()), ids);
    return c;
  }

 private:
  MYSQL_STMT* prepare(const std::string& sql) {
    MYSQL_STMT* st = mysql_stmt_init(m_);
    if (!st || mysql_stmt_prepare(st, sql.data(), sql.size()) != 0)
      fail(std::string("prepare: ") + (st ? mysql_stmt_error(st) : mysql_error(m_)));
    return st;
  }

  // Prepares, runs and closes a statement within the timed round, so the cost of preparing SQL
  // with a placeholder for each id is part of the result.
  std::size_t once(const std::string& sql, const std::vector<std::string>& ids) {
    MYSQL_STMT* st = prepare(sql);
    std::size_t n = fetch(st, ids, nullptr);
    mysql_stmt_close(st);
    return n;
  }

  // Runs with the ids as text parameters and fetches every row; the first column's
  // text is kept in `first` when given.
  std::size_t fetch(MYSQL_STMT* st, const std::vector<std::string>& ids, std::vector<std::string>* first) {
    // Assigning fresh zeroed binds clears whatever the previous statement left. Both vectors get
    // their final size before any address is taken, because a later resize could move the elements
    // the binds point to.
    params_.assign(ids.size(), MYSQL_BIND{});
    lengths_.resize(ids.size());
    for (std::size_t k = 0; k < ids.size(); ++k) {
      lengths_[k] = ids[k].size();
      params_[k].buffer_type = MYSQL_TYPE_STRING;
      // The bind structure wants a non-const pointer, but the library only reads parameter
      // buffers. The strings must stay unchanged until the statement has been executed.
      params_[k].buffer = const_cast<char*>(ids[k].data());
      params_[k].buffer_length = ids[k].size();
      params_[k].length = &lengths_[k];
    }
    // Binding is skipped for the drug statement, which is run with no ids.
    if (!ids.empty() && mysql_stmt_bind_param(st, params_.data()) != 0) fail(mysql_stmt_error(st));
    if (mysql_stmt_execute(st) != 0) fail(std::string("execute: ") + mysql_stmt_error(st));
    MYSQL_RES* meta = mysql_stmt_result_metadata(st);
    const unsigned n = mysql_num_fields(meta);
    const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    // Sized before the loop for the same reason as the parameters: each bind stores addresses
    // inside its cell.
    cells_.assign(n, Cell{});
    results_.assign(n, MYSQL_BIND{});
    for (unsigned i = 0; i < n; ++i) {
      MYSQL_BIND& b = results_[i];
      Cell& c = cells_[i];
      b.length = &c.length;
      b.is_null = &c.is_null;
      b.error = &c.error;
      // Integers of every width are widened to 64 bits and floats to double, so one buffer serves
      // each group. Types not listed, DECIMAL among them, take the default branch and arrive as
      // text.
      switch (fields[i].type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONGLONG:
          b.buffer_type = MYSQL_TYPE_LONGLONG;
          b.buffer = &c.i;
          break;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
          b.buffer_type = MYSQL_TYPE_DOUBLE;
          b.buffer = &c.d;
          break;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP:
          // Keeps the column's own type, since all three are delivered in a MYSQL_TIME.
          b.buffer_type = fields[i].type;
          b.buffer = &c.t;
          break;
        default:
          b.buffer_type = MYSQL_TYPE_STRING;
          b.buffer = c.buf;
          b.buffer_length = sizeof c.buf;
      }
    }
    // The column types were read from meta, so it may be freed only after the binds are set.
    mysql_free_result(meta);
    if (mysql_stmt_bind_result(st, results_.data()) != 0) fail(mysql_stmt_error(st));
    std::size_t rows = 0;
    for (;;) {
      int rc = mysql_stmt_fetch(st);
      if (rc == MYSQL_NO_DATA) break;
      if (rc == 1) fail(std::string("fetch: ") + mysql_stmt_error(st));
      if (rc == MYSQL_DATA_TRUNCATED) fail("a value longer than the bench's buffer");
      // Reads the text buffer, so it holds only when the first column was bound as text. In run
      // that column supplies the ids for the later statements.
      if (first) first->emplace_back(cells_[0].buf, cells_[0].length);
      ++rows;
    }
    mysql_stmt_free_result(st);
    return rows;
  }

  MYSQL* m_;
  MYSQL_STMT* obat_;
  std::vector<MYSQL_BIND> params_;
  std::vector<unsigned long> lengths_;
  std::vector<MYSQL_BIND> results_;
  std::vector<Cell> cells_;
};

// Benchmarks -------------------------------------------------------------------------


void BM_route_daftar_obat(benchmark::State& state) {
  // Connecting happens before the loop and is not timed; each iteration reuses this connection.
  HttpConnection client(g_setup->server->port());
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto r = client.request("GET", "/api/inventori/obat");
    if (r.status != 200) {
      state.SkipWithError(("status " + std::to_string(r.status) + ": " + r.body.substr(0, 200)).c_str());
      // After SkipWithError the loop has to be left by hand; the call alone does not end it.
      break;
    }
    bytes = r.body.size();
    benchmark::DoNotOptimize(r.body.data());
  }
  // One more request after the loop, so that parsing and checking the answer cost no measured
  // time.
  auto check = nlohmann::json::parse(client.request("GET", "/api/inventori/obat").body);
  const auto& data = check.at("data");
  if (data.size() != kDrugs || data[0].at("satuan_list").size() != 3 || data[0].at("batch_aktif").size() != 2 ||
      data[0].at("daftar_indikasi").size() != 2)
    state.SkipWithError("the answer does not hold the seeded drugs");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["body_MB"] = static_cast<double>(bytes) / 1e6;
}
// Real time is used because the database works in another process, whose share would be absent
// from this thread's CPU time.
BENCHMARK(BM_route_daftar_obat)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_direct_statements(benchmark::State& state) {
  Direct direct(g_setup->db->name());
  Direct::Counts c;
  for (auto _ : state) {
    c = direct.run();
    benchmark::DoNotOptimize(c);
  }
  // Only the last round is checked, outside the loop. A full round returns 1,000 + 3,000 + 2,000 +
  // 2,000 = 8,000 rows.
  if (c.obat != kDrugs || c.satuan != kDrugs * 3 || c.batch != kDrugs * 2 || c.indikasi != kDrugs * 2)
    state.SkipWithError("the statements did not return the seeded rows");
  state.counters["rows"] = static_cast<double>(c.obat + c.satuan + c.batch + c.indikasi);
}
BENCHMARK(BM_direct_statements)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!zenvaro::bench::mulai(argc, argv)) return 1;
  Setup setup;
  try {
    setup.db = std::make_unique<TestDatabase>();
    seed(*setup.db);
    // Started after seeding, on the same database that the direct statements connect to by name.
    setup.server = std::make_unique<InProcessServer>(zenvaro::config::bangun_rute(), setup.db->pool());
  } catch (const std::exception& e) {
    fail(e.what());
  }
  g_setup = &setup;
  zenvaro::bench::Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto route = reporter.seconds("BM_route_daftar_obat");
  const auto direct = reporter.seconds("BM_direct_statements");
  // A filter on the command line can leave out either benchmark, and then there is no ratio to
  // print.
  if (route && direct)
    std::printf("route %.2f ms, direct statements %.2f ms, ratio route/direct %.3f\n", *route * 1e3, *direct * 1e3,
                *route / *direct);
  // Cleared before setup goes out of scope, so the pointer does not outlive the object.
  g_setup = nullptr;
  return 0;
}

// Load on a cluster, then the invariants on every node (invariants.hpp).
//
//   cluster_load sales  --servers PORT[,PORT...] --db URL[,URL...] [--secrets FILE]
//                       [--clients N] [--seconds S] [--drugs N] [--retry N]
//   cluster_load runner --db URL[,URL...] [--write URL[,URL...]] [--clients N] [--seconds S]
//                       [--drugs N]
//   cluster_load mixed  --servers PORT[,PORT...] --db URL[,URL...] [--secrets FILE]
//                       [--clients N] [--seconds S] [--drugs N] [--mix S,R,C,B,G,P] [--shifts 0|1]
//
// Each mode makes a fixture of its own first (drugs named CL<time>-<n>, one unit and one batch
// each; a quarter of them scarce, so that sales run them out), through the first URL.
//
// sales: N clients per server instance post cash sales of 1-3 lines to
// POST /api/pos/penjualan for S seconds, logged in as admin with the password of
// ADMIN_INITIAL_PASSWORD (from the environment, or the line of that name in FILE: the
// cluster's secrets.env). With --retry, a sale refused
// for a conflict is sent again (at most N more times), as a cashier would. Every sale
// answered 200 must then be stored on every node, once, with its total and lines.
//
// runner: N threads per --write URL (default: every --db URL) run a sale's statements
// straight through the transaction runner (db::dalam_transaksi) on that node: the runner's
// retries on the cluster, without HTTP.
//
// mixed: N clients per server instance, each picking at random a cash sale (58 %), a
// return of one unit of an answered sale (12 %), a stock-taking of one or two fixture
// batches (8 %), a status change of a batch of the first four drugs (6 %), a goods
// receipt paid from the drawer account or bought on credit (10 %) or an instalment of a
// receipt bought on credit (6 %) (--mix gives other weights, in that order); beside them a cashier on each of the
// terminals KASIR-01 and KASIR-02 opens a shift, keeps it open 1-3 s and closes it, over
// and over (sales and returns join KASIR-01's open session by look-up). Afterwards every
// number answered 200 must be stored on every node (sales with their total and lines,
// closed sessions closed) and every fixture drug whose batches kept their status must
// hold its first quantity plus its card's intake less its card's output. A failure must
// come with an answer: a 5xx without a text, or no answer at all, fails the run. It
// prints the longest time without any answered operation (a failover's gap).
//
// The --db URLs are the nodes to check (all of them, or those that stay up): each is
// checked after the load. Exit status 0 when every answered operation is stored and
// every invariant holds.
//
// A new operation (payments) joins the mix in run_mixed, with its check in check_mixed
// and its invariants in invariants.cpp.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.hpp"
#include "db/database.hpp"
#include "db/transaksi.hpp"
#include "invariants.hpp"
#include "repository/nomor_dokumen_repository.hpp"
#include "support/http_client.hpp"
#include "util/try.hpp"
#include "util/waktu.hpp"

namespace db = zenvaro::db;
namespace repo = zenvaro::repository;
namespace cluster = zenvaro::cluster;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  std::string mode;
  std::vector<int> servers;
  std::vector<std::string> urls;
  std::vector<std::string> write;  // runner: the nodes written to
  std::string password;
  int clients = 20;
  double seconds = 30;
  int drugs = 60;
  int retry = 0;
  // mixed: weights of sale, return, stock-taking, batch status, goods receipt, payable
  // payment; shifts or not.
  std::array<int, 6> mix = {58, 12, 8, 6, 10, 6};
  bool shifts = true;
};

[[noreturn]] void usage(const char* argv0) {
  std::fprintf(stderr,
               "usage: %s sales --servers PORT[,PORT...] --db URL[,URL...] [--secrets FILE]\n"
               "          [--clients N] [--seconds S] [--drugs N] [--retry N]\n"
               "       %s runner --db URL[,URL...] [--write URL[,URL...]] [--clients N] [--seconds S] [--drugs N]\n"
               "       %s mixed --servers PORT[,PORT...] --db URL[,URL...] [--secrets FILE] [--clients N]\n"
               "          [--seconds S] [--drugs N] [--mix SALE,RETURN,COUNT,STATUS,RECEIPT,PAYMENT] [--shifts 0|1]\n",
               argv0, argv0, argv0);
  std::exit(2);
}

Options parse(int argc, char** argv) {
  if (argc < 2) usage(argv[0]);
  Options o;
  o.mode = argv[1];
  if (o.mode != "sales" && o.mode != "runner" && o.mode != "mixed") usage(argv[0]);
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) usage(argv[0]);
    const std::string v = argv[++i];
    if (a == "--servers") {
      for (const auto& p : cluster::split_list(v)) o.servers.push_back(std::atoi(p.c_str()));
    } else if (a == "--db") {
      o.urls = cluster::split_list(v);
    } else if (a == "--write") {
      o.write = cluster::split_list(v);
    } else if (a == "--secrets") {
      std::ifstream in(v);
      if (!in) {
        std::fprintf(stderr, "cannot read %s\n", v.c_str());
        std::exit(2);
      }
      for (std::string line; std::getline(in, line);)
        if (line.starts_with("ADMIN_INITIAL_PASSWORD=")) o.password = line.substr(line.find('=') + 1);
    } else if (a == "--clients") {
      o.clients = std::atoi(v.c_str());
    } else if (a == "--seconds") {
      o.seconds = std::atof(v.c_str());
    } else if (a == "--drugs") {
      o.drugs = std::atoi(v.c_str());
    } else if (a == "--retry") {
      o.retry = std::atoi(v.c_str());
    } else if (a == "--mix") {
      const auto parts = cluster::split_list(v);
      if (parts.size() != o.mix.size()) usage(argv[0]);
      for (std::size_t k = 0; k < parts.size(); ++k) o.mix[k] = std::max(0, std::atoi(parts[k].c_str()));
    } else if (a == "--shifts") {
      o.shifts = v != "0";
    } else {
      usage(argv[0]);
    }
  }
  if (o.urls.empty() || o.clients < 1 || o.drugs < 4 || o.seconds <= 0) usage(argv[0]);
  if (o.password.empty())
    if (const char* p = std::getenv("ADMIN_INITIAL_PASSWORD")) o.password = p;
  if (o.mode != "runner" && (o.servers.empty() || o.password.empty())) usage(argv[0]);
  if (o.write.empty()) o.write = o.urls;
  return o;
}

// --- fixture ----------------------------------------------------------------------------

struct Drug {
  std::string id_obat;
  std::int32_t id_satuan = 0;
  std::int32_t id_batch = 0;
  double initial = 0;
};

constexpr double kPlenty = 1'000'000;
constexpr double kScarce = 30;
constexpr double kPrice = 1000;
constexpr double kCost = 600;

// A connection to one node for the checks: each read waits until the node has applied
// what the cluster certified before it, and may take minutes.
db::Result<db::PooledConnection> node_connection(const std::string& url) {
  ZV_TRY(auto pool, db::Pool::open(url, {.min_connections = 1,
                                         .max_connections = 1,
                                         .io_timeout = std::chrono::minutes(15),
                                         .one_per_thread = false}));
  ZV_TRY(auto conn, pool.acquire());
  (void)conn->execute("SET SESSION wsrep_sync_wait = 15");
  return conn;
}

db::Result<std::vector<Drug>> make_fixture(const Options& o) {
  auto pool = db::Pool::open(o.urls.front(), {.min_connections = 1, .max_connections = 1});
  if (!pool) return std::unexpected(pool.error());
  const std::string prefix = "CL" + zenvaro::waktu::tanggal_lokal("%Y%m%d%H%M%S") + "-";
  std::vector<Drug> drugs;
  for (int i = 1; i <= o.drugs; ++i) {
    Drug d{fmt::format("{}{}", prefix, i), 0, 0, i % 4 == 0 ? kScarce : kPlenty};
    ZV_TRY_VOID(db::discard(pool->execute(
        "INSERT INTO obat (id_obat, nama_obat, satuan_dasar, stok_sekarang) VALUES (?, ?, 'Tablet', ?)",
        {d.id_obat, "Obat uji " + d.id_obat, d.initial})));
    ZV_TRY(auto u, pool->execute("INSERT INTO satuan_obat (id_obat, nama_satuan, faktor_kali) VALUES (?, 'Tablet', 1)",
                                 {d.id_obat}));
    ZV_TRY(auto b, pool->execute("INSERT INTO batch_obat (id_obat, nomor_batch, tanggal_kadaluarsa, sisa_stok, "
                                 "harga_beli_satuan_dasar) VALUES (?, 'B-1', '2030-12-31', ?, ?)",
                                 {d.id_obat, d.initial, kCost}));
    d.id_satuan = static_cast<std::int32_t>(u.last_insert_id);
    d.id_batch = static_cast<std::int32_t>(b.last_insert_id);
    drugs.push_back(std::move(d));
  }
  // Every node has the fixture before the load starts.
  for (const auto& url : o.urls) {
    ZV_TRY(auto c, node_connection(url));
    ZV_TRY(auto n, c->fetch_one("SELECT COUNT(*) AS n FROM batch_obat WHERE id_obat LIKE ?", {prefix + "%"}));
    if (n.get<std::int64_t>("n").value_or(0) != o.drugs)
      return std::unexpected(db::Error{"fixture not seen on " + url, 0});
  }
  std::printf("fixture: %d drugs %s1..%d (%d scarce, %.0f units each)\n", o.drugs, prefix.c_str(), o.drugs,
              o.drugs / 4, kScarce);
  return drugs;
}

// 1-3 distinct drugs of the fixture.
std::vector<const Drug*> pick(const std::vector<Drug>& drugs, std::mt19937& rng) {
  std::uniform_int_distribution<std::size_t> which(0, drugs.size() - 1);
  const int lines = std::uniform_int_distribution<int>(1, 3)(rng);
  std::vector<const Drug*> cart;
  while (static_cast<int>(cart.size()) < lines) {
    const Drug* d = &drugs[which(rng)];
    if (std::find(cart.begin(), cart.end(), d) == cart.end()) cart.push_back(d);
  }
  return cart;
}

// --- outcomes ---------------------------------------------------------------------------

// What a failure was, from its text.
std::string kind_of(std::string_view pesan) {
  if (pesan.find("Deadlock found") != std::string_view::npos) return "deadlock or certification conflict";
  if (pesan.find("transaction ended by the database") != std::string_view::npos) return "transaction lost (caught)";
  if (pesan.find("rolled back after a conflict") != std::string_view::npos) return "after a conflict (caught)";
  if (pesan.find("Duplicate entry") != std::string_view::npos) return "duplicate number";
  if (pesan.find("tidak mencukupi") != std::string_view::npos || pesan.find(" habis") != std::string_view::npos)
    return "out of stock";
  if (pesan.find("Lost connection") != std::string_view::npos || pesan.find("gone away") != std::string_view::npos ||
      pesan.find("Can't connect") != std::string_view::npos || pesan.find("WSREP") != std::string_view::npos)
    return "database connection lost (node down)";
  if (pesan.find("Jumlah retur") != std::string_view::npos) return "line already returned in full";
  if (pesan.find("masih memiliki shift") != std::string_view::npos) return "terminal already has an open shift";
  if (pesan.find("Tidak ada shift kasir aktif") != std::string_view::npos) return "no open shift to close";
  if (pesan.find("tidak ditemukan") != std::string_view::npos) return "not found (yet) on this node";
  return "other: " + std::string(pesan.substr(0, 80));
}

bool conflict_kind(const std::string& kind) {
  return kind.starts_with("deadlock") || kind.starts_with("transaction lost") || kind.starts_with("after a conflict") ||
         kind.starts_with("duplicate");
}

struct Answered {
  std::string nomor;
  double total = 0;
  std::vector<const Drug*> cart;
};

struct Tally {
  long ok = 0, server_error = 0, no_answer = 0, resent = 0, attempts_retried = 0;
  std::map<std::string, long> refused;  // by kind
  std::vector<Answered> answered;
  void add(Tally&& t) {
    ok += t.ok, server_error += t.server_error, no_answer += t.no_answer, resent += t.resent;
    attempts_retried += t.attempts_retried;
    for (auto& [k, n] : t.refused) refused[k] += n;
    answered.insert(answered.end(), std::make_move_iterator(t.answered.begin()),
                    std::make_move_iterator(t.answered.end()));
  }
};

template <class Body>
Tally run_threads(int n, Body body) {
  Tally all;
  std::mutex m;
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < n; ++i)
      threads.emplace_back([&, i] {
        Tally t;
        body(i, t);
        std::lock_guard lock(m);
        all.add(std::move(t));
      });
  }
  return all;
}

// --- sales over HTTP --------------------------------------------------------------------

std::string cart_body(const std::vector<const Drug*>& cart) {
  std::string items;
  for (const Drug* d : cart)
    items += fmt::format(R"({}{{"id_obat":"{}","id_satuan":{},"jumlah":1,"harga_satuan":{}}})", items.empty() ? "" : ",",
                         d->id_obat, d->id_satuan, kPrice);
  const double total = kPrice * static_cast<double>(cart.size());
  return fmt::format(R"({{"metode_pembayaran":"tunai","nominal_tunai":{0},"nominal_non_tunai":0,"diskon_nominal":0,)"
                     R"("biaya_resep_embalase":0,"ppn_nominal":0,"nominal_bayar":{0},"items":[{1}]}})",
                     total, items);
}

std::optional<std::string> login(int port, const std::string& password) {
  try {
    auto r = zenvaro::testing::http_json(static_cast<std::uint16_t>(port), "POST", "/api/auth/login",
                                         json{{"username", "admin"}, {"password", password}}.dump());
    if (r.status != 200) {
      std::fprintf(stderr, "login on port %d: %d %s\n", port, r.status, r.body.c_str());
      return std::nullopt;
    }
    return json::parse(r.body).at("token").get<std::string>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "login on port %d: %s\n", port, e.what());
    return std::nullopt;
  }
}

Tally run_sales(const Options& o, const std::vector<Drug>& drugs, const std::string& token) {
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
  const int per_server = o.clients;
  return run_threads(per_server * static_cast<int>(o.servers.size()), [&](int i, Tally& t) {
    const auto port = static_cast<std::uint16_t>(o.servers[static_cast<std::size_t>(i / per_server)]);
    std::mt19937 rng(7000 + i);
    std::unique_ptr<zenvaro::testing::HttpConnection> c;
    const zenvaro::testing::HeaderList headers = {{"authorization", "Bearer " + token},
                                                  {"content-type", "application/json"}};
    while (Clock::now() < end) {
      const auto cart = pick(drugs, rng);
      const std::string body = cart_body(cart);
      for (int attempt = 0; attempt <= o.retry; ++attempt) {
        if (attempt > 0) ++t.resent;
        zenvaro::testing::HttpResponse r;
        try {
          if (!c) c = std::make_unique<zenvaro::testing::HttpConnection>(port);
          r = c->request("POST", "/api/pos/penjualan", body, headers);
          if (r.closed) c.reset();
        } catch (const std::exception&) {
          c.reset();
          ++t.no_answer;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          break;
        }
        if (r.status == 200) {
          auto j = json::parse(r.body, nullptr, false);
          ++t.ok;
          t.answered.push_back({j.value("nomor_nota", ""), j.value("total_netto", 0.0), cart});
          break;
        }
        if (r.status >= 500) {
          ++t.server_error;
          break;
        }
        auto j = json::parse(r.body, nullptr, false);
        const std::string kind = kind_of(j.is_object() ? j.value("pesan", r.body) : r.body);
        ++t.refused[kind];
        if (!conflict_kind(kind)) break;
      }
    }
  });
}

// --- sales through the runner -------------------------------------------------------------

// A sale's statements, as the counter sale sends them, in one runner transaction:
// drug rows, batch rows, the receipt number, header, lines, stock and card, the entry.
db::Result<Answered> direct_sale(db::Transaction& tx, std::vector<const Drug*> cart) {
  std::sort(cart.begin(), cart.end(), [](const Drug* a, const Drug* b) { return a->id_obat < b->id_obat; });
  for (const Drug* d : cart) {
    ZV_TRY(auto locked, tx->fetch_one("SELECT stok_sekarang FROM obat WHERE id_obat = ? FOR UPDATE", {d->id_obat}));
  }
  std::vector<const Drug*> by_batch = cart;
  std::sort(by_batch.begin(), by_batch.end(), [](const Drug* a, const Drug* b) { return a->id_batch < b->id_batch; });
  for (const Drug* d : by_batch) {
    ZV_TRY(auto b, tx->fetch_one("SELECT CAST(sisa_stok AS DOUBLE) AS sisa FROM batch_obat WHERE id_batch = ? FOR UPDATE",
                                 {d->id_batch}));
    if (b.get<double>("sisa").value_or(0) < 1) return std::unexpected(db::Error{"Stok tidak mencukupi", 0});
  }
  ZV_TRY(auto nota, repo::buat_nomor_dokumen(tx, repo::JenisDokumen::NotaPenjualan, repo::awalan_harian("NOT-")));
  const double n = static_cast<double>(cart.size());
  const double total = kPrice * n, hpp = kCost * n;
  ZV_TRY_VOID(db::discard(tx->execute(
      "INSERT INTO penjualan (nomor_nota, tanggal_waktu, id_jenis_harga, jenis_penjualan, metode_pembayaran, "
      "nominal_tunai, total_bruto, tipe_ppn, dpp_nominal, total_netto, total_hpp, nominal_bayar, id_pengguna) "
      "VALUES (?, NOW(), 'UMUM', 'bebas', 'tunai', ?, ?, 'include', ?, ?, ?, ?, 'USR-CLUSTER')",
      {nota, total, total, total, total, hpp, total})));
  for (const Drug* d : cart) {
    ZV_TRY_VOID(db::discard(tx->execute(
        "INSERT INTO detail_penjualan (nomor_nota, id_obat, id_satuan, id_batch, jumlah, faktor_kali, "
        "jumlah_satuan_dasar, harga_satuan, subtotal, hpp_satuan_dasar, total_hpp) VALUES (?, ?, ?, ?, 1, 1, 1, ?, ?, ?, ?)",
        {nota, d->id_obat, d->id_satuan, d->id_batch, kPrice, kPrice, kCost, kCost})));
    ZV_TRY_VOID(db::discard(tx->execute("UPDATE batch_obat SET sisa_stok = sisa_stok - 1 WHERE id_batch = ?", {d->id_batch})));
    ZV_TRY_VOID(db::discard(tx->execute("UPDATE obat SET stok_sekarang = stok_sekarang - 1 WHERE id_obat = ?", {d->id_obat})));
    ZV_TRY_VOID(db::discard(tx->execute(
        "INSERT INTO kartu_stok (id_obat, id_batch, tanggal_waktu, jenis_mutasi, nomor_referensi, masuk, keluar, "
        "saldo_akhir, keterangan, id_pengguna) SELECT ?, ?, NOW(), 'penjualan', ?, 0, 1, sisa_stok, "
        "'Penjualan kasir POS', 'USR-CLUSTER' FROM batch_obat WHERE id_batch = ?",
        {d->id_obat, d->id_batch, nota, d->id_batch})));
  }
  ZV_TRY(auto jr, repo::buat_nomor_dokumen(tx, repo::JenisDokumen::Jurnal, repo::awalan_harian("JR-")));
  ZV_TRY_VOID(db::discard(tx->execute("INSERT INTO jurnal (nomor_jurnal, nomor_bukti, tanggal, jam, keterangan, "
                                      "id_pengguna) VALUES (?, ?, CURRENT_DATE(), CURRENT_TIME(), ?, 'USR-CLUSTER')",
                                      {jr, nota, "PENJUALAN OBAT NOTA " + nota})));
  const std::array<std::tuple<std::string_view, double, double>, 4> lines{
      {{"111010", total, 0}, {"410010", 0, total}, {"510010", hpp, 0}, {"114010", 0, hpp}}};
  for (const auto& [kode, debet, kredit] : lines)
    ZV_TRY_VOID(db::discard(tx->execute(
        "INSERT INTO detail_jurnal (nomor_jurnal, kode_akun, debet, kredit) VALUES (?, ?, ?, ?)", {jr, kode, debet, kredit})));
  return Answered{nota, total, cart};
}

Tally run_runner(const Options& o, const std::vector<Drug>& drugs) {
  std::vector<db::Pool> pools;
  for (const auto& url : o.write) {
    auto p = db::Pool::open(url, {.min_connections = 1, .max_connections = static_cast<std::size_t>(o.clients)});
    if (!p) {
      std::fprintf(stderr, "%s: %s\n", url.c_str(), p.error().message.c_str());
      std::exit(1);
    }
    pools.push_back(*p);
  }
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
  return run_threads(o.clients * static_cast<int>(pools.size()), [&](int i, Tally& t) {
    const db::Pool& pool = pools[static_cast<std::size_t>(i / o.clients)];
    std::mt19937 rng(9000 + i);
    while (Clock::now() < end) {
      const auto cart = pick(drugs, rng);
      int attempts = 0;
      auto r = db::dalam_transaksi(pool, [&](db::Transaction& tx) {
        ++attempts;
        return direct_sale(tx, cart);
      });
      t.attempts_retried += attempts - 1;
      if (r) {
        ++t.ok;
        t.answered.push_back(std::move(*r));
      } else {
        ++t.refused[kind_of(r.error().message) + (attempts > 1 ? " (after all attempts)" : "")];
      }
    }
  });
}

// --- mixed load over HTTP ---------------------------------------------------------------

// One client's keep-alive connection to an instance, logged in.
struct Client {
  std::uint16_t port = 0;
  zenvaro::testing::HeaderList headers;
  std::unique_ptr<zenvaro::testing::HttpConnection> c;

  struct Reply {
    bool answered = false;  // a whole HTTP answer came back
    int status = 0;
    json body;              // discarded when the body is no JSON
  };
  Reply call(const std::string& method, const std::string& path, const std::string& body = "") {
    Reply out;
    try {
      if (!c) c = std::make_unique<zenvaro::testing::HttpConnection>(port);
      auto r = c->request(method, path, body, headers);
      if (r.closed) c.reset();
      out.answered = true;
      out.status = r.status;
      out.body = json::parse(r.body, nullptr, false);
    } catch (const std::exception&) {
      c.reset();
    }
    return out;
  }
};

// What a refusal was, from its answer.
std::string pesan_of(const Client::Reply& r) {
  if (r.body.is_object()) return r.body.value("pesan", r.body.value("message", r.body.dump()));
  return r.body.dump();
}

// The operations of the mix, each with what its answer must leave stored.
enum class Op { Sale, Return, StockTaking, BatchStatus, Receipt, Payment, ShiftOpen, ShiftClose };
constexpr std::array<std::string_view, 8> kOpNames = {"sale",          "return",          "stock-taking",
                                                      "batch status",  "goods receipt",   "payable payment",
                                                      "shift open",    "shift close"};

struct MixTally {
  std::map<Op, long> ok;
  std::map<Op, std::map<std::string, long>> refused;  // by kind of failure
  std::map<Op, long> server_error, no_answer;
  std::vector<Answered> sales;
  std::vector<std::pair<Op, std::string>> stored;  // numbers answered 200 (sessions: their id)
  std::vector<double> ok_at;                        // seconds since the start of each 200
  void add(MixTally&& t) {
    for (auto& [k, n] : t.ok) ok[k] += n;
    for (auto& [k, m] : t.refused)
      for (auto& [kind, n] : m) refused[k][kind] += n;
    for (auto& [k, n] : t.server_error) server_error[k] += n;
    for (auto& [k, n] : t.no_answer) no_answer[k] += n;
    sales.insert(sales.end(), std::make_move_iterator(t.sales.begin()), std::make_move_iterator(t.sales.end()));
    stored.insert(stored.end(), std::make_move_iterator(t.stored.begin()), std::make_move_iterator(t.stored.end()));
    ok_at.insert(ok_at.end(), t.ok_at.begin(), t.ok_at.end());
  }
};

constexpr std::array<std::string_view, 2> kTerminals = {"KASIR-01", "KASIR-02"};
// Drugs whose batches change status; the others keep every movement on their card.
constexpr int kStatusDrugs = 4;

struct Mix {
  const Options& o;
  const std::vector<Drug>& drugs;
  std::string supplier;
  Clock::time_point start, end;
  std::mutex m;
  std::vector<Answered> for_returns;  // answered sales that a return may take from
  std::vector<std::string> on_credit;  // answered receipts bought on credit, to be paid

  double since_start() const { return std::chrono::duration<double>(Clock::now() - start).count(); }

  // A 200, a refusal or a failure without an answer, tallied under the operation.
  bool tally(MixTally& t, Op op, const Client::Reply& r) {
    if (!r.answered) {
      ++t.no_answer[op];
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return false;
    }
    if (r.status == 200) {
      ++t.ok[op];
      t.ok_at.push_back(since_start());
      return true;
    }
    // A failure is answered with its text; a 5xx without one counts apart.
    const bool explained = r.body.is_object() && (r.body.contains("pesan") || r.body.contains("message"));
    if (r.status >= 500 && !explained) {
      ++t.server_error[op];
      return false;
    }
    ++t.refused[op][fmt::format("{}{}", r.status >= 500 ? "5xx: " : "", kind_of(pesan_of(r)))];
    return false;
  }

  void sale(Client& c, MixTally& t, std::mt19937& rng) {
    const auto cart = pick(drugs, rng);
    auto r = c.call("POST", "/api/pos/penjualan", cart_body(cart));
    if (!tally(t, Op::Sale, r)) return;
    Answered a{r.body.value("nomor_nota", ""), r.body.value("total_netto", 0.0), cart};
    t.stored.emplace_back(Op::Sale, a.nomor);
    {
      std::lock_guard lock(m);
      if (for_returns.size() < 5000) for_returns.push_back(a);
    }
    t.sales.push_back(std::move(a));
  }

  // One unit of the first line of an answered sale, refunded in cash.
  void sale_return(Client& c, MixTally& t, std::mt19937& rng) {
    std::string nota;
    {
      std::lock_guard lock(m);
      if (!for_returns.empty())
        nota = for_returns[std::uniform_int_distribution<std::size_t>(0, for_returns.size() - 1)(rng)].nomor;
    }
    if (nota.empty()) return sale(c, t, rng);
    auto detail = c.call("GET", "/api/pos/nota/" + nota);
    if (detail.status != 200) return (void)tally(t, Op::Return, detail);
    const json& data = detail.body.contains("data") ? detail.body["data"] : detail.body;
    if (!data.contains("items") || data["items"].empty()) return;
    const json& line = data["items"][0];
    const json body = {{"nomor_nota", nota},
                       {"metode_pengembalian", "tunai"},
                       {"alasan", "uji klaster"},
                       {"items",
                        {{{"id_obat", line.value("id_obat", "")},
                          {"id_satuan", line.value("id_satuan", 0)},
                          {"id_batch", line.value("id_batch", 0)},
                          {"jumlah", 1},
                          {"faktor_kali", line.value("faktor_kali", 1)},
                          {"harga_satuan", line.value("harga_satuan", kPrice)}}}}};
    auto r = c.call("POST", "/api/pos/retur", body.dump());
    if (tally(t, Op::Return, r)) t.stored.emplace_back(Op::Return, r.body.value("nomor_retur", ""));
  }

  // The fixture batch of one or two drugs counted back near its first quantity.
  void stock_taking(Client& c, MixTally& t, std::mt19937& rng) {
    std::vector<const Drug*> chosen = pick(drugs, rng);
    chosen.resize(std::min<std::size_t>(chosen.size(), 2));
    json items = json::array();
    for (const Drug* d : chosen)
      items.push_back({{"id_obat", d->id_obat},
                       {"id_batch", d->id_batch},
                       {"stok_sistem", d->initial},
                       {"stok_fisik", d->initial - std::uniform_int_distribution<int>(0, 5)(rng)}});
    auto r = c.call("POST", "/api/inventori/opname", json{{"keterangan", "uji klaster"}, {"items", items}}.dump());
    if (tally(t, Op::StockTaking, r)) t.stored.emplace_back(Op::StockTaking, r.body.value("nomor_opname", ""));
  }

  void batch_status(Client& c, MixTally& t, std::mt19937& rng) {
    const Drug& d = drugs[std::uniform_int_distribution<std::size_t>(0, kStatusDrugs - 1)(rng)];
    const bool quarantine = std::uniform_int_distribution<int>(0, 1)(rng) == 0;
    auto r = c.call("POST", "/api/inventori/batch/status",
                    json{{"id_batch", d.id_batch}, {"status_baru", quarantine ? "karantina" : "aktif"}}.dump());
    tally(t, Op::BatchStatus, r);
  }

  // Ten units of one or two drugs, into the fixture batch or a batch of its own, paid
  // from the cashier's drawer account or bought on credit.
  void receipt(Client& c, MixTally& t, std::mt19937& rng, int worker, int& seq) {
    std::vector<const Drug*> chosen = pick(drugs, rng);
    chosen.resize(std::min<std::size_t>(chosen.size(), 2));
    ++seq;
    json items = json::array();
    for (const Drug* d : chosen)
      items.push_back({{"id_obat", d->id_obat},
                       {"id_satuan", d->id_satuan},
                       {"jumlah_beli", 10},
                       {"jumlah_bonus", 0},
                       {"faktor_kali", 1},
                       {"harga_beli", kCost},
                       {"diskon_persen", 0},
                       {"nomor_batch", std::uniform_int_distribution<int>(0, 1)(rng) ? std::string("B-1")
                                                                                     : fmt::format("R-{}-{}", worker, seq)},
                       {"tanggal_kadaluarsa", "2031-06-30"}});
    const std::string today = zenvaro::waktu::tanggal_lokal("%Y-%m-%d");
    const bool credit = std::uniform_int_distribution<int>(0, 1)(rng) == 0;
    json body = {{"nomor_faktur_supplier", fmt::format("F-{}-{}-{}", supplier, worker, seq)},
                 {"id_supplier", supplier},
                 {"tanggal_faktur", today},
                 {"tanggal_jatuh_tempo", today},
                 {"jenis_pembayaran", credit ? "hutang" : "tunai"},
                 {"diskon_nominal", 0},
                 {"ppn_persen", 0},
                 {"items", items}};
    if (!credit) body["kode_akun_kas"] = "111010";
    auto r = c.call("POST", "/api/pengadaan/penerimaan", body.dump());
    if (!tally(t, Op::Receipt, r)) return;
    const std::string nomor = r.body.value("nomor_penerimaan", "");
    t.stored.emplace_back(Op::Receipt, nomor);
    if (credit) {
      std::lock_guard lock(m);
      if (on_credit.size() < 5000) on_credit.push_back(nomor);
    }
  }

  // An instalment of 1,500-6,000 of a receipt bought on credit (6,000 or 12,000 in all).
  void payment(Client& c, MixTally& t, std::mt19937& rng, int worker, int& seq) {
    std::string nomor;
    {
      std::lock_guard lock(m);
      if (!on_credit.empty())
        nomor = on_credit[std::uniform_int_distribution<std::size_t>(0, on_credit.size() - 1)(rng)];
    }
    if (nomor.empty()) return receipt(c, t, rng, worker, seq);
    const json body = {{"nomor_penerimaan", nomor},
                       {"nominal_bayar", 1500 * std::uniform_int_distribution<int>(1, 4)(rng)},
                       {"kode_akun_kas", "111010"}};
    auto r = c.call("POST", "/api/pengadaan/bayar-hutang", body.dump());
    if (tally(t, Op::Payment, r)) t.stored.emplace_back(Op::Payment, r.body.value("nomor_bayar", ""));
  }

  // A cashier on one terminal: opens a shift, sells meanwhile (the others' sales join it
  // when it is KASIR-01), closes it after a few seconds with the drawer's expected cash.
  void shifts(Client& c, MixTally& t, std::mt19937& rng, std::string_view terminal) {
    std::optional<std::int64_t> open;
    while (Clock::now() < end) {
      if (!open) {
        auto r = c.call("POST", "/api/pos/shift/buka",
                        json{{"saldo_awal", 100000}, {"id_terminal", terminal}}.dump());
        if (tally(t, Op::ShiftOpen, r)) {
          open = r.body.value("id_sesi", std::int64_t{0});
          t.stored.emplace_back(Op::ShiftOpen, std::to_string(*open));
        } else if (r.answered && pesan_of(r).find("masih memiliki shift") != std::string::npos) {
          open = 0;  // left open by an earlier run or a close that failed: close it
        }
      } else {
        const auto until = Clock::now() + std::chrono::milliseconds(std::uniform_int_distribution<int>(1000, 3000)(rng));
        while (Clock::now() < until && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto r = c.call("POST", "/api/pos/shift/tutup",
                        json{{"saldo_aktual", 100000}, {"id_terminal", terminal}}.dump());
        if (tally(t, Op::ShiftClose, r)) {
          if (*open > 0) t.stored.emplace_back(Op::ShiftClose, std::to_string(*open));
          open.reset();
        } else if (r.answered && pesan_of(r).find("Tidak ada shift kasir aktif") != std::string::npos) {
          open.reset();
        }
      }
      if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
};

db::Result<std::string> make_supplier(const Options& o) {
  auto pool = db::Pool::open(o.urls.front(), {.min_connections = 1, .max_connections = 1});
  if (!pool) return std::unexpected(pool.error());
  const std::string id = "SUP-CL" + zenvaro::waktu::tanggal_lokal("%Y%m%d%H%M%S");
  ZV_TRY_VOID(db::discard(
      pool->execute("INSERT INTO supplier (id_supplier, nama_supplier) VALUES (?, 'PBF uji klaster')", {id})));
  return id;
}

MixTally run_mixed(const Options& o, const std::vector<Drug>& drugs, const std::string& supplier,
                   const std::string& token) {
  Mix mix{o, drugs, supplier, Clock::now(), {}, {}, {}};
  mix.end = mix.start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
  const int per_server = o.clients;
  const int workers = per_server * static_cast<int>(o.servers.size());
  MixTally all;
  std::mutex m;
  {
    std::vector<std::jthread> threads;
    // One cashier per terminal, on instances 1 and 2 (or the only one).
    for (std::size_t k = 0; k < (o.shifts ? kTerminals.size() : 0); ++k)
      threads.emplace_back([&, k] {
        Client c{static_cast<std::uint16_t>(o.servers[k % o.servers.size()]),
                 {{"authorization", "Bearer " + token}, {"content-type", "application/json"}}, {}};
        std::mt19937 rng(5000 + static_cast<unsigned>(k));
        MixTally t;
        mix.shifts(c, t, rng, kTerminals[k]);
        std::lock_guard lock(m);
        all.add(std::move(t));
      });
    for (int i = 0; i < workers; ++i)
      threads.emplace_back([&, i] {
        Client c{static_cast<std::uint16_t>(o.servers[static_cast<std::size_t>(i / per_server)]),
                 {{"authorization", "Bearer " + token}, {"content-type", "application/json"}}, {}};
        std::mt19937 rng(7000 + static_cast<unsigned>(i));
        std::discrete_distribution<int> dice(o.mix.begin(), o.mix.end());
        MixTally t;
        int seq = 0;
        while (Clock::now() < mix.end) {
          switch (dice(rng)) {
            case 0: mix.sale(c, t, rng); break;
            case 1: mix.sale_return(c, t, rng); break;
            case 2: mix.stock_taking(c, t, rng); break;
            case 3: mix.batch_status(c, t, rng); break;
            case 4: mix.receipt(c, t, rng, i, seq); break;
            default: mix.payment(c, t, rng, i, seq); break;
          }
        }
        std::lock_guard lock(m);
        all.add(std::move(t));
      });
  }
  return all;
}

void print_mixed(const MixTally& t, double seconds) {
  std::printf("%-14s %8s %8s %9s %9s  refused by kind\n", "operation", "200", "refused", "bare 5xx", "no answer");
  for (std::size_t k = 0; k < kOpNames.size(); ++k) {
    const Op op = static_cast<Op>(k);
    long refused = 0;
    std::string kinds;
    if (auto it = t.refused.find(op); it != t.refused.end())
      for (const auto& [kind, n] : it->second) {
        refused += n;
        kinds += fmt::format("{}{} {}", kinds.empty() ? "" : "; ", n, kind);
      }
    auto get = [&](const std::map<Op, long>& m) {
      auto it = m.find(op);
      return it == m.end() ? 0L : it->second;
    };
    std::printf("%-14s %8ld %8ld %9ld %9ld  %s\n", std::string(kOpNames[k]).c_str(), get(t.ok), refused,
                get(t.server_error), get(t.no_answer), kinds.c_str());
  }
  std::vector<double> at = t.ok_at;
  std::sort(at.begin(), at.end());
  double gap = at.empty() ? seconds : at.front(), gap_at = 0;
  for (std::size_t i = 1; i < at.size(); ++i)
    if (at[i] - at[i - 1] > gap) gap = at[i] - at[i - 1], gap_at = at[i - 1];
  if (!at.empty() && seconds - at.back() > gap) gap = seconds - at.back(), gap_at = at.back();
  long total = 0;
  for (const auto& [op, n] : t.ok) total += n;
  std::printf("answered 200 in all: %ld (%.1f/s); longest time without one: %.2f s (from %.1f s)\n", total,
              static_cast<double>(total) / seconds, gap, gap_at);
}

// Every number answered 200 stored on every node; every fixture drug whose batches kept
// their status holds its first quantity plus what its card took in, less what it gave out.
std::vector<std::string> check_mixed(const Options& o, const MixTally& t, const std::vector<Drug>& drugs) {
  std::vector<std::string> problems;
  for (const auto& url : o.urls) {
    const std::string node = zenvaro::config::samarkan_database_url(url);
    auto c = node_connection(url);
    if (!c) {
      problems.push_back(node + ": " + c.error().message);
      continue;
    }
    long missing = 0;
    for (const auto& [op, nomor] : t.stored) {
      std::string_view sql;
      switch (op) {
        case Op::Sale: continue;  // checked with its total and lines by check_answered
        case Op::Return: sql = "SELECT COUNT(*) AS n FROM retur_penjualan WHERE nomor_retur_jual = ?"; break;
        case Op::StockTaking: sql = "SELECT COUNT(*) AS n FROM stok_opname WHERE nomor_opname = ?"; break;
        case Op::Receipt: sql = "SELECT COUNT(*) AS n FROM penerimaan WHERE nomor_penerimaan = ?"; break;
        case Op::Payment: sql = "SELECT COUNT(*) AS n FROM pembayaran_hutang_supplier WHERE nomor_bayar = ?"; break;
        case Op::ShiftOpen: sql = "SELECT COUNT(*) AS n FROM sesi_kasir WHERE id_sesi = ?"; break;
        case Op::ShiftClose: sql = "SELECT COUNT(*) AS n FROM sesi_kasir WHERE id_sesi = ? AND status = 'tutup'"; break;
        case Op::BatchStatus: continue;
      }
      auto row = (*c)->fetch_one(sql, {nomor});
      if (!row) {
        problems.push_back(node + ": " + row.error().message);
        break;
      }
      if (row->get<std::int64_t>("n").value_or(0) != 1 && ++missing <= 5)
        problems.push_back(fmt::format("{}: {} {} answered 200 but not stored", node,
                                       kOpNames[static_cast<std::size_t>(op)], nomor));
    }
    if (missing > 5) problems.push_back(fmt::format("{}: {} answered operations not stored in all", node, missing));
    for (std::size_t i = kStatusDrugs; i < drugs.size(); ++i) {
      const Drug& d = drugs[i];
      auto row = (*c)->fetch_one(
          "SELECT CAST(o.stok_sekarang AS DOUBLE) AS total, CAST(IFNULL(SUM(k.masuk), 0) AS DOUBLE) AS masuk, "
          "CAST(IFNULL(SUM(k.keluar), 0) AS DOUBLE) AS keluar FROM obat o LEFT JOIN kartu_stok k ON k.id_obat = "
          "o.id_obat WHERE o.id_obat = ? GROUP BY o.id_obat, o.stok_sekarang",
          {d.id_obat});
      if (!row) {
        problems.push_back(node + ": " + row.error().message);
        break;
      }
      const double total = row->get<double>("total").value_or(-1);
      const double expected = d.initial + row->get<double>("masuk").value_or(0) - row->get<double>("keluar").value_or(0);
      if (std::abs(total - expected) > 0.00005)
        problems.push_back(fmt::format("{}: {} holds {}, but its card says {}", node, d.id_obat, total, expected));
    }
  }
  return problems;
}

// --- after the load -----------------------------------------------------------------------

// Every answered sale stored on every node: once, with its total and one line per drug of
// its cart; every fixture batch lost exactly what the stored lines took from it.
std::vector<std::string> check_answered(const Options& o, const Tally& t, const std::vector<Drug>& drugs,
                                        bool only_sales_moved_stock) {
  std::vector<std::string> problems;
  std::map<std::string, int> seen;
  for (const auto& a : t.answered)
    if (++seen[a.nomor] == 2) problems.push_back("number answered twice: " + a.nomor);
  for (const auto& url : o.urls) {
    const std::string node = zenvaro::config::samarkan_database_url(url);
    auto c = node_connection(url);
    if (!c) {
      problems.push_back(node + ": " + c.error().message);
      continue;
    }
    long missing = 0, wrong = 0;
    for (const auto& a : t.answered) {
      auto row = (*c)->fetch_optional(
          "SELECT CAST(p.total_netto AS DOUBLE) AS total, (SELECT COUNT(*) FROM detail_penjualan d WHERE "
          "d.nomor_nota = p.nomor_nota) AS n_lines FROM penjualan p WHERE p.nomor_nota = ?",
          {a.nomor});
      if (!row) {
        problems.push_back(node + ": " + row.error().message);
        break;
      }
      if (!*row) {
        if (++missing <= 5) problems.push_back(fmt::format("{}: answered 200 but not stored: {}", node, a.nomor));
        continue;
      }
      const double total = (*row)->get<double>("total").value_or(-1);
      const auto lines = (*row)->get<std::int64_t>("n_lines").value_or(-1);
      if (total != a.total || lines != static_cast<std::int64_t>(a.cart.size()))
        if (++wrong <= 5)
          problems.push_back(fmt::format("{}: {} stored with total {} and {} lines, answered {} with {}", node, a.nomor,
                                         total, lines, a.total, a.cart.size()));
    }
    if (missing > 5) problems.push_back(fmt::format("{}: {} answered sales not stored in all", node, missing));
    if (wrong > 5) problems.push_back(fmt::format("{}: {} answered sales stored otherwise in all", node, wrong));
    for (const auto& d : drugs) {
      if (!only_sales_moved_stock) break;
      auto row = (*c)->fetch_one(
          "SELECT CAST(b.sisa_stok AS DOUBLE) AS sisa, CAST(IFNULL((SELECT SUM(jumlah_satuan_dasar) FROM "
          "detail_penjualan WHERE id_batch = b.id_batch), 0) AS DOUBLE) AS sold FROM batch_obat b WHERE b.id_batch = ?",
          {d.id_batch});
      if (!row) {
        problems.push_back(node + ": " + row.error().message);
        break;
      }
      const double sisa = row->get<double>("sisa").value_or(-1), sold = row->get<double>("sold").value_or(-1);
      if (sisa != d.initial - sold)
        problems.push_back(fmt::format("{}: batch {} holds {}, but {} - {} sold = {}", node, d.id_batch, sisa, d.initial,
                                       sold, d.initial - sold));
    }
  }
  return problems;
}

void print_tally(const Tally& t, double seconds, bool runner) {
  std::printf("%s %ld (%.1f/s)\n", runner ? "committed:     " : "answered 200:  ", t.ok, static_cast<double>(t.ok) / seconds);
  for (const auto& [kind, n] : t.refused) std::printf("refused:        %6ld  %s\n", n, kind.c_str());
  if (runner) {
    std::printf("attempts retried by the runner: %ld\n", t.attempts_retried);
  } else {
    std::printf("5xx:            %ld\nno answer:      %ld\nsent again:     %ld\n", t.server_error, t.no_answer, t.resent);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  auto drugs = make_fixture(o);
  if (!drugs) {
    std::fprintf(stderr, "fixture: %s\n", drugs.error().message.c_str());
    return 1;
  }

  Tally t;
  MixTally mixed;
  if (o.mode == "mixed") {
    auto supplier = make_supplier(o);
    if (!supplier) {
      std::fprintf(stderr, "fixture: %s\n", supplier.error().message.c_str());
      return 1;
    }
    auto token = login(o.servers.front(), o.password);
    if (!token) return 1;
    std::printf("mixed: %d clients on each of %zu server instances and a cashier on each of %zu terminals, %.0f s\n",
                o.clients, o.servers.size(), kTerminals.size(), o.seconds);
    mixed = run_mixed(o, *drugs, *supplier, *token);
    print_mixed(mixed, o.seconds);
    t.answered = std::move(mixed.sales);
    for (const auto& [op, n] : mixed.server_error) t.server_error += n;
    for (const auto& [op, n] : mixed.no_answer) t.no_answer += n;
  } else if (o.mode == "sales") {
    auto token = login(o.servers.front(), o.password);
    if (!token) return 1;
    std::printf("sales: %d clients on each of %zu server instances, %.0f s%s\n", o.clients, o.servers.size(), o.seconds,
                o.retry ? fmt::format(", conflicts sent again up to {} times", o.retry).c_str() : "");
    t = run_sales(o, *drugs, *token);
  } else {
    std::printf("runner: %d threads on each of %zu nodes, %.0f s\n", o.clients, o.write.size(), o.seconds);
    t = run_runner(o, *drugs);
  }
  if (o.mode != "mixed") print_tally(t, o.seconds, o.mode == "runner");

  std::printf("\nanswered operations and fixture stock, on every node:\n");
  auto problems = check_answered(o, t, *drugs, o.mode != "mixed");
  if (o.mode == "mixed") {
    auto more = check_mixed(o, mixed, *drugs);
    problems.insert(problems.end(), more.begin(), more.end());
  }
  for (const auto& p : problems) std::printf("  %s\n", p.c_str());
  if (problems.empty() && o.mode == "mixed")
    std::printf("  ok: %zu operations stored as answered (%zu sales); every drug whose batches kept their status "
                "holds what its card says\n",
                mixed.stored.size(), t.answered.size());
  else if (problems.empty())
    std::printf("  ok: %zu sales stored as answered; every batch lost what its lines took\n", t.answered.size());

  std::printf("\ninvariants:\n");
  const auto report = cluster::check(o.urls, stdout);
  for (const auto& f : report.findings)
    std::printf("  BROKEN on %s: %s: %lld, e.g. %s\n", f.node.c_str(), f.invariant.c_str(),
                static_cast<long long>(f.count), f.sample.c_str());
  for (const auto& m : report.checksum_mismatches) std::printf("  checksum differs: %s\n", m.c_str());
  for (const auto& e : report.errors) std::printf("  not checked: %s\n", e.c_str());
  const bool ok = problems.empty() && report.ok() && t.server_error == 0 && (o.mode != "mixed" || t.no_answer == 0);
  std::printf("\n%s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}

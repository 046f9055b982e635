// Load on a cluster, then the invariants on every node (invariants.hpp).
//
//   cluster_load sales  --servers PORT[,PORT...] --db URL[,URL...] [--secrets FILE]
//                       [--clients N] [--seconds S] [--drugs N] [--retry N]
//   cluster_load runner --db URL[,URL...] [--write URL[,URL...]] [--clients N] [--seconds S]
//                       [--drugs N]
//
// Both make a fixture of their own first (drugs named CL<time>-<n>, one unit and one batch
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
// The --db URLs are the nodes to check (all of them): each is checked after the load.
// Exit status 0 when every answered sale is stored and every invariant holds.
//
// New operations (returns, stock-takings, batch status, shifts, payments) join the mix
// as further entries of the operation table in run_sales, each with its own
// after-the-load check of what it answered.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <algorithm>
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
};

[[noreturn]] void usage(const char* argv0) {
  std::fprintf(stderr,
               "usage: %s sales --servers PORT[,PORT...] --db URL[,URL...] [--secrets FILE]\n"
               "          [--clients N] [--seconds S] [--drugs N] [--retry N]\n"
               "       %s runner --db URL[,URL...] [--write URL[,URL...]] [--clients N] [--seconds S] [--drugs N]\n",
               argv0, argv0);
  std::exit(2);
}

Options parse(int argc, char** argv) {
  if (argc < 2) usage(argv[0]);
  Options o;
  o.mode = argv[1];
  if (o.mode != "sales" && o.mode != "runner") usage(argv[0]);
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
    } else {
      usage(argv[0]);
    }
  }
  if (o.urls.empty() || o.clients < 1 || o.drugs < 4 || o.seconds <= 0) usage(argv[0]);
  if (o.password.empty())
    if (const char* p = std::getenv("ADMIN_INITIAL_PASSWORD")) o.password = p;
  if (o.mode == "sales" && (o.servers.empty() || o.password.empty())) usage(argv[0]);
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
    auto p = db::Pool::open(url, {.min_connections = 1, .max_connections = 1});
    if (!p) return std::unexpected(p.error());
    auto c = p->acquire();
    if (!c) return std::unexpected(c.error());
    (void)(*c)->execute("SET SESSION wsrep_sync_wait = 15");
    ZV_TRY(auto n, (*c)->fetch_one("SELECT COUNT(*) AS n FROM batch_obat WHERE id_obat LIKE ?", {prefix + "%"}));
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

// --- after the load -----------------------------------------------------------------------

// Every answered sale stored on every node: once, with its total and one line per drug of
// its cart; every fixture batch lost exactly what the stored lines took from it.
std::vector<std::string> check_answered(const Options& o, const Tally& t, const std::vector<Drug>& drugs) {
  std::vector<std::string> problems;
  std::map<std::string, int> seen;
  for (const auto& a : t.answered)
    if (++seen[a.nomor] == 2) problems.push_back("number answered twice: " + a.nomor);
  for (const auto& url : o.urls) {
    const std::string node = zenvaro::config::samarkan_database_url(url);
    auto p = db::Pool::open(url, {.min_connections = 1, .max_connections = 1, .one_per_thread = false});
    if (!p) {
      problems.push_back(node + ": " + p.error().message);
      continue;
    }
    auto c = p->acquire();
    if (!c) {
      problems.push_back(node + ": " + c.error().message);
      continue;
    }
    (void)(*c)->execute("SET SESSION wsrep_sync_wait = 15");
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
  if (o.mode == "sales") {
    auto token = login(o.servers.front(), o.password);
    if (!token) return 1;
    std::printf("sales: %d clients on each of %zu server instances, %.0f s%s\n", o.clients, o.servers.size(), o.seconds,
                o.retry ? fmt::format(", conflicts sent again up to {} times", o.retry).c_str() : "");
    t = run_sales(o, *drugs, *token);
  } else {
    std::printf("runner: %d threads on each of %zu nodes, %.0f s\n", o.clients, o.write.size(), o.seconds);
    t = run_runner(o, *drugs);
  }
  print_tally(t, o.seconds, o.mode == "runner");

  std::printf("\nanswered sales and fixture stock, on every node:\n");
  const auto problems = check_answered(o, t, *drugs);
  for (const auto& p : problems) std::printf("  %s\n", p.c_str());
  if (problems.empty()) std::printf("  ok: %zu sales stored as answered; every batch lost what its lines took\n",
                                    t.answered.size());

  std::printf("\ninvariants:\n");
  const auto report = cluster::check(o.urls, stdout);
  for (const auto& f : report.findings)
    std::printf("  BROKEN on %s: %s: %lld, e.g. %s\n", f.node.c_str(), f.invariant.c_str(),
                static_cast<long long>(f.count), f.sample.c_str());
  for (const auto& m : report.checksum_mismatches) std::printf("  checksum differs: %s\n", m.c_str());
  for (const auto& e : report.errors) std::printf("  not checked: %s\n", e.c_str());
  const bool ok = problems.empty() && report.ok() && t.server_error == 0;
  std::printf("\n%s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}

// The drug master import of 5,000 spreadsheet rows on a fresh database, against the
// plain path under it: the same drugs written one statement per row.
//
// The database holds the default classes and 41 categories; the rows name 50 categories
// (in varied case and spacing), 10 of them new, and half the rows have an outer unit.
// Measured, each from emptied drug tables:
//   - the preview and the execution, called as the routes call them, and through the
//     routes (the in-process server, one keep-alive client, the body read and the
//     answer written);
//   - the plain path: the 10 categories, then in one transaction the drugs that the
//     execution stored, each with insert_obat, insert_satuan and insert_harga_satuan per
//     row and one default-unit UPDATE per drug (its time counts only these statements).
// The last lines give the times and the ratio of the execution to the plain path. On a
// busy machine run
//   impor_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// for the medians of interleaved runs.
//
// The database server is the one in ZV_TEST_MARIADB_DIR when set, else a private one
// started for this run (scripts/mariadb.sh, --fast settings).
#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "reporter.hpp"
#include "route_bench.hpp"
#include "config/routes.hpp"
#include "db/row_reader.hpp"
#include "json/reader.hpp"
#include "repository/kosakata_repository.hpp"
#include "repository/obat_repository.hpp"
#include "service/impor_obat_service.hpp"
#include "support/http_client.hpp"
#include "support/test_db.hpp"
#include "support_http/in_process_server.hpp"

namespace {

namespace zv = zenvaro;
using zv::testing::HttpConnection;
using zv::testing::InProcessServer;
using zv::testing::TestDatabase;

// The number of rows generated, and the count that the preview and the execution have to report
// back. The closing line in main spells the number out as text and does not follow this constant.
constexpr int kBaris = 5000;

// No name's letters and digits contain another's, so each row maps as intended.
constexpr std::array<const char*, 40> kKategoriAda{
    "Analgesik",     "Antipiretik",   "Antibiotik",     "Antijamur",     "Antivirus",      "Antihistamin",
    "Antasida",      "Antiemetik",    "Antidiare",      "Laksatif",      "Antihipertensi", "Diuretik",
    "Antidiabetes",  "Kortikosteroid", "Bronkodilator", "Mukolitik",     "Ekspektoran",    "Antitusif",
    "Dekongestan",   "Vitamin",       "Mineral",        "Suplemen",      "Probiotik",      "Antiseptik",
    "Anestesi",      "Antikoagulan",  "Statin",         "Hormon",        "Kontrasepsi",    "Vaksin",
    "Imunosupresan", "Antikonvulsan", "Antidepresan",   "Antipsikotik",  "Sedatif",        "Relaksan Otot",
    "Obat Mata",     "Obat Telinga",  "Obat Kulit",     "Perban"};
// Rows whose index modulo 50 is 40 to 49 name these. They are absent from the seeded table, so the
// execution has to create them, and the plain path inserts the same list itself.
constexpr std::array<const char*, 10> kKategoriBaru{"Herbal Cair",  "Kosmetik",      "Nutrisi Bayi",     "Gigi dan Mulut",
                                                    "Perawatan Luka", "Obat Cacing", "Antimalaria",
                                                    "Antituberkulosis", "Tetes Hidung", "Obat Wasir"};
// Contains both "Obat Keras" and "keras", so class names also reach the import in more than one
// form.
constexpr std::array<const char*, 8> kGolongan{"Obat Keras", "Bebas",     "OHT",       "Bebas Terbatas",
                                               "keras",      "Psikotropika", "Narkotika", "Alkes"};
constexpr std::array<const char*, 5> kSatuan{"Tablet", "Kapsul", "Botol", "Tube", "Sachet"};
constexpr std::array<const char*, 12> kZat{"Parasetamol", "Amoksisilin", "Ibuprofen",  "Cetirizin",
                                           "Omeprazol",   "Metformin",   "Amlodipin",  "Simvastatin",
                                           "Loratadin",   "Ranitidin",   "Deksametason", "Asam Mefenamat"};

[[noreturn]] void fail(const std::string& what) { zenvaro::bench::gagal("impor_bench", what); }

// Returns the name unchanged, in lower case, or padded with blanks, for i modulo 3 equal to 0, 1
// or 2. The caller passes i / 50, so a category keeps one form within a block of 50 rows and takes
// the next form in the following block.
std::string variasi(std::string nama, int i) {
  switch (i % 3) {
    case 0: return nama;
    case 1: {
      // The cast to unsigned char is required: tolower is undefined for negative values other than
      // EOF, which a plain char can hold.
      for (auto& c : nama) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return nama;
    }
    default: return "  " + nama + " ";
  }
}

// Builds row i from its index alone, so each run imports the same data. Row 41, for example, names
// the category "Kosmetik", costs 500 + 1517 = 2017 and sells at 2622.1; being odd, it also has an
// outer unit, a Box of 30 priced at 24204.
nlohmann::json baris(int i) {
  const double beli = 500 + (i * 37) % 20000;
  // The name ends in 100 + i, which makes all drug names different. The barcodes carry the index
  // as well, with the prefix 899 for base units and 799 for outer units, so they do not collide
  // either.
  nlohmann::json r{
      {"nama_obat", fmt::format("{} {} {}", kZat[i % kZat.size()], kSatuan[i % kSatuan.size()], 100 + i)},
      {"kategori", variasi(i % 50 < 40 ? kKategoriAda[i % 50] : kKategoriBaru[i % 50 - 40], i / 50)},
      {"golongan_bpom", kGolongan[i % kGolongan.size()]},
      {"satuan_dasar", kSatuan[i % kSatuan.size()]},
      {"harga_beli_dasar", beli},
      {"harga_jual_umum", i % 3 == 0 ? 0.0 : beli * 1.3},
      {"barcode_dasar", fmt::format("899{:010}", i)},
      {"lokasi_rak", fmt::format("Rak {}-{}", i % 20, i % 7)},
      {"kandungan_zat_aktif", fmt::format("{} {} mg", kZat[i % kZat.size()], 100 + i % 400)},
      {"stok_minimal", i % 5 ? 10 : 5},
  };
  // Keys added from here on are left out of the other rows altogether, so the import meets absent
  // fields as well as filled ones.
  if (i % 4 == 0) r["margin_persen"] = 20;
  if (i % 2) {
    r["satuan_besar"] = i % 4 == 1 ? "Box" : "Strip";
    r["faktor_kali_besar"] = 10 * (1 + i % 3);
    r["barcode_besar"] = fmt::format("799{:010}", i);
    // One row in eight gives its own price for the outer unit. Since i % 8 == 1 implies i % 4 ==
    // 1, that unit is a Box each time.
    if (i % 8 == 1) r["harga_jual_box_umum"] = beli * 12;
  }
  return r;
}

// What the execution stored, to write again the plain way.
struct ObatTersimpan {
  // The members have the names and order of the columns in rekam's SELECT and are described again
  // for read_all below. Change the query, the struct and the description together. The same goes
  // for the two structs that follow.
  std::string id_obat, nama_obat;
  std::optional<std::int32_t> id_kategori, id_golongan;
  std::string satuan_dasar;
  zv::db::Angka stok_minimal, margin_jual_persen;
  std::optional<std::string> lokasi_rak, kandungan_zat_aktif, indikasi_singkat, aturan_pakai_default;
  std::string kondisi_penyimpanan;
};
BOOST_DESCRIBE_STRUCT(ObatTersimpan, (),
                      (id_obat, nama_obat, id_kategori, id_golongan, satuan_dasar, stok_minimal, margin_jual_persen,
                       lokasi_rak, kandungan_zat_aktif, indikasi_singkat, aturan_pakai_default, kondisi_penyimpanan))
struct SatuanTersimpan {
  // The id under which the execution stored the unit. The plain path uses it only to find the
  // unit's prices; the rows it writes get ids of their own.
  std::int32_t id_satuan = 0;
  std::string id_obat, nama_satuan;
  std::int32_t faktor_kali = 0;
  zv::db::Angka harga_beli;
  std::optional<std::string> barcode;
  zv::db::Bendera apakah_satuan_beli, apakah_satuan_jual;
};
BOOST_DESCRIBE_STRUCT(SatuanTersimpan, (),
                      (id_satuan, id_obat, nama_satuan, faktor_kali, harga_beli, barcode, apakah_satuan_beli,
                       apakah_satuan_jual))
struct HargaTersimpan {
  std::int32_t id_satuan = 0;
  std::string id_jenis_harga;
  zv::db::Angka harga_jual;
};
BOOST_DESCRIBE_STRUCT(HargaTersimpan, (), (id_satuan, id_jenis_harga, harga_jual))

struct Setup {
  // Declared before the server so that it is destroyed after it, as the server works on this
  // database's pool.
  std::unique_ptr<TestDatabase> db;
  std::unique_ptr<InProcessServer> server;
  zv::testing::HeaderList headers;
  // Decoded once from body, so the direct calls and the routes are given the same rows.
  std::vector<zv::model::ItemImportObatRaw> items;
  std::string body;  // {"items": [...]}
  // This list and the two maps below are filled once by rekam and then read by every run of the
  // plain path.
  std::vector<ObatTersimpan> obat;
  std::map<std::string, std::vector<SatuanTersimpan>> satuan;  // per drug, by id
  std::map<std::int32_t, std::vector<HargaTersimpan>> harga;    // per unit, UMUM first
};
// Gives the benchmark functions access to the object that main owns; it is valid only while the
// benchmarks run.
Setup* g_setup = nullptr;

// The drug tables empty, the categories back to the seeded ones.
void kosongkan(TestDatabase& db) {
  // The categories to delete are recognised by their remark. The plain path writes exactly this
  // text for its own categories, so one cleanup serves both paths; with a different text there,
  // its categories would remain for the next run.
  db.exec("TRUNCATE TABLE obat; TRUNCATE TABLE satuan_obat; TRUNCATE TABLE harga_satuan_obat; "
          "DELETE FROM kategori_obat WHERE keterangan = 'Dibuat otomatis dari impor Excel'");
}

void seed(Setup& s) {
  std::string kategori;
  for (const char* k : kKategoriAda) kategori += fmt::format("{}('{}')", kategori.empty() ? "" : ", ", k);
  s.db->exec("INSERT INTO kategori_obat (nama_kategori) VALUES " + kategori);
  nlohmann::json items = nlohmann::json::array();
  for (int i = 0; i < kBaris; ++i) items.push_back(baris(i));
  // The body is built as JSON text first, and the item list is then decoded from that text, so a
  // row the reader cannot take stops the program here and not in the middle of a measurement.
  s.body = nlohmann::json{{"items", items}}.dump();
  zv::json_in::ReadError e;
  zv::model::PreviewImportRequest req;
  if (!zv::json_in::read_body(s.body, req, e)) fail(e.composed());
  s.items = std::move(req.items);
}

// One execution, then what it stored.
void rekam(Setup& s) {
  // The record must describe one import only, so it starts from empty drug tables.
  kosongkan(*s.db);
  auto r = zv::service::eksekusi_import_obat(s.db->pool(), s.items);
  // Every row has to be stored. With skipped rows the plain path would write fewer drugs than the
  // execution, and the ratio would compare unequal work.
  if (!r || r->total_berhasil != kBaris) fail(r ? "rows skipped" : r.error().pesan);
  const auto& pool = s.db->pool();
  auto obat = zv::db::read_all<ObatTersimpan>(pool.fetch_all(
      "SELECT id_obat, nama_obat, id_kategori, id_golongan, satuan_dasar, stok_minimal, margin_jual_persen, "
      "lokasi_rak, kandungan_zat_aktif, indikasi_singkat, aturan_pakai_default, kondisi_penyimpanan FROM obat "
      "ORDER BY id_obat"));
  auto satuan = zv::db::read_all<SatuanTersimpan>(pool.fetch_all(
      "SELECT id_satuan, id_obat, nama_satuan, faktor_kali, harga_beli, barcode, apakah_satuan_beli, "
      "apakah_satuan_jual FROM satuan_obat ORDER BY id_satuan"));
  // FIELD returns the position in the list, so the prices of a unit come in the order UMUM,
  // GROSIR, MITRA, KARYAWAN and not alphabetically.
  auto harga = zv::db::read_all<HargaTersimpan>(
      pool.fetch_all("SELECT id_satuan, id_jenis_harga, harga_jual FROM harga_satuan_obat ORDER BY id_satuan, "
                     "FIELD(id_jenis_harga, 'UMUM', 'GROSIR', 'MITRA', 'KARYAWAN')"));
  if (!obat || !satuan || !harga) fail("reading the stored rows");
  s.obat = std::move(*obat);
  // Appending keeps the order of the query, so the units of a drug stay sorted by id inside the
  // map, as do the prices of a unit in the next line.
  for (auto& u : *satuan) s.satuan[u.id_obat].push_back(std::move(u));
  for (auto& h : *harga) s.harga[h.id_satuan].push_back(std::move(h));
}

// The result is a view into the given string, not a copy, so the argument has to outlive the
// statement that uses it. Here the strings live in Setup, beyond the whole run. An absent value
// stays absent.
std::optional<std::string_view> teks(const std::optional<std::string>& t) {
  if (!t) return std::nullopt;
  return std::string_view(*t);
}

// The plain path: the categories, then one statement per row in one transaction.
void tulis_polos(Setup& s) {
  // Each category is its own call on the pool, made before the transaction opens.
  for (const char* k : kKategoriBaru)
    if (!zv::repository::tambah_kategori_obat(s.db->pool(), k, std::string("Dibuat otomatis dari impor Excel")))
      fail("category");
  auto r = zv::db::dalam_transaksi(
      s.db->pool(),
      [&](zv::db::Transaction& tx) -> zv::db::Result<void> {
        for (const auto& o : s.obat) {
          ZV_TRY_VOID(zv::repository::insert_obat(
              tx, {.id_obat = o.id_obat,
                   .nama_obat = o.nama_obat,
                   .id_kategori = o.id_kategori,
                   .id_golongan = o.id_golongan,
                   .satuan_dasar = o.satuan_dasar,
                   .stok_minimal = o.stok_minimal.nilai,
                   .margin_jual_persen = o.margin_jual_persen.nilai,
                   .lokasi_rak = teks(o.lokasi_rak),
                   .kandungan_zat_aktif = teks(o.kandungan_zat_aktif),
                   .indikasi_singkat = teks(o.indikasi_singkat),
                   .aturan_pakai_default = teks(o.aturan_pakai_default),
                   .kondisi_penyimpanan = o.kondisi_penyimpanan}));
          // Receives the new id of the unit marked for purchase; if several are marked, the last
          // one wins.
          std::int32_t beli = 0;
          for (const auto& u : s.satuan.at(o.id_obat)) {
            // Two ids meet here: id is the one just generated, u.id_satuan the recorded one.
            // Prices are looked up under the recorded id and written under the new one; mixing
            // them up would attach prices to the wrong unit.
            ZV_TRY(const auto id, zv::repository::insert_satuan(tx, o.id_obat,
                                                                 {u.nama_satuan, u.faktor_kali, u.harga_beli.nilai,
                                                                  teks(u.barcode), u.apakah_satuan_beli.nilai,
                                                                  u.apakah_satuan_jual.nilai}));
            if (u.apakah_satuan_beli) beli = id;
            for (const auto& h : s.harga.at(u.id_satuan))
              ZV_TRY_VOID(zv::repository::insert_harga_satuan(tx, id, h.id_jenis_harga, h.harga_jual.nilai));
          }
          // The drug row is written before its units, so the id of its default unit is known only
          // now and needs a statement of its own.
          ZV_TRY_VOID(zv::db::discard(tx->execute(
              "UPDATE obat SET id_satuan_beli_default = ? WHERE id_obat = ?", {beli, std::string_view(o.id_obat)})));
        }
        return {};
      });
  if (!r) fail(r.error().message);
}

void BM_preview(benchmark::State& state) {
  // Done once for the whole benchmark, while the execution benchmarks empty the tables in every
  // iteration.
  kosongkan(*g_setup->db);
  for (auto _ : state) {
    state.PauseTiming();
    // The service receives the rows by move, so each iteration needs a fresh copy. It is made with
    // the timer stopped, as copying 5,000 rows is not part of the preview.
    auto items = g_setup->items;
    state.ResumeTiming();
    auto r = zv::service::preview_import_obat(g_setup->db->pool(), std::move(items));
    if (!r || r->total_baris != kBaris) fail("preview");
  }
}
// The count is fixed because time spent while the timer is paused does not count towards the
// library's minimum time, and a count chosen automatically could mean many untimed cleanups. Real
// time includes waiting for the database, which CPU time would miss.
BENCHMARK(BM_preview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_eksekusi(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // Needed in each iteration: without it the second execution would meet the drugs stored by the
    // first and measure a different case.
    kosongkan(*g_setup->db);
    state.ResumeTiming();
    auto r = zv::service::eksekusi_import_obat(g_setup->db->pool(), g_setup->items);
    if (!r || r->total_berhasil != kBaris) fail("execution");
  }
}
BENCHMARK(BM_eksekusi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_polos(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    kosongkan(*g_setup->db);
    state.ResumeTiming();
    // Writes what rekam recorded and not the raw rows, so mapping and price calculation are absent
    // from this time. A failed statement ends the program inside the call, so there is no result
    // to check here.
    tulis_polos(*g_setup);
  }
}
BENCHMARK(BM_polos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_route_preview(benchmark::State& state) {
  kosongkan(*g_setup->db);
  // The connection is opened outside the loop; the timed part starts with the request.
  HttpConnection client(g_setup->server->port());
  for (auto _ : state) {
    // The body is already text, so the client adds no JSON encoding to the measured time. Decoding
    // it is part of the route's work.
    auto r = client.request("POST", "/api/inventori/import/preview", g_setup->body, g_setup->headers);
    if (r.status != 200) fail(r.body.substr(0, 200));
  }
}
BENCHMARK(BM_route_preview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_route_eksekusi(benchmark::State& state) {
  HttpConnection client(g_setup->server->port());
  for (auto _ : state) {
    state.PauseTiming();
    // Cleanup goes straight to the database with the timer stopped, and the request that follows
    // finds the tables as BM_eksekusi does.
    kosongkan(*g_setup->db);
    state.ResumeTiming();
    auto r = client.request("POST", "/api/inventori/import/eksekusi", g_setup->body, g_setup->headers);
    if (r.status != 200) fail(r.body.substr(0, 200));
  }
}
BENCHMARK(BM_route_eksekusi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (!zenvaro::bench::mulai(argc, argv)) return 1;
  Setup setup;
  try {
    setup.headers = zenvaro::bench::kepala_masuk("impor_bench", "kunci-bench-impor", "apoteker");
    setup.db = std::make_unique<TestDatabase>();
    // The order matters: seed fills the items that rekam imports, and rekam fills the lists that
    // the plain path writes. The server starts last, on the prepared database.
    seed(setup);
    rekam(setup);
    setup.server = std::make_unique<InProcessServer>(zv::config::bangun_rute(), setup.db->pool());
  } catch (const std::exception& e) {
    fail(e.what());
  }
  g_setup = &setup;
  zenvaro::bench::Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto ms = [&](const char* name) {
    // A benchmark without a result, for instance one left out by a filter, appears as -1 ms:
    // -0.001 s times 1000. A ratio that involves such a value means nothing.
    return reporter.seconds(name).value_or(-1e-3) * 1e3;
  };
  std::printf("5,000 rows: preview %.0f ms (route %.0f ms), execution %.0f ms (route %.0f ms), "
              "plain statements %.0f ms, ratio execution/plain %.3f\n",
              ms("BM_preview"), ms("BM_route_preview"), ms("BM_eksekusi"), ms("BM_route_eksekusi"), ms("BM_polos"),
              ms("BM_eksekusi") / ms("BM_polos"));
  g_setup = nullptr;
  return 0;
}

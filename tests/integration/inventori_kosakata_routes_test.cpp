// Classes, categories, indications and unit names under /api/inventori/.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support_app/route_test.hpp"

namespace zv = zenvaro;
using nlohmann::json;
using zenvaro::testing::HttpResponse;
using zenvaro::testing::TestDatabase;

namespace {

// Feeds ordered tables of requests to the routes and compares status and body exactly, then
// queries the database directly to see what was stored. The rows of a table share one database: a
// later row sees the ids, names and statuses that earlier ones wrote, so moving or inserting a row
// can shift the ids expected after it. Steps that alter or drop a table come after the checks that
// need it whole. One test lets threads add the same name at once, and the last one runs the
// default rows' SQL without a request.
class KosakataRoutes : public zv::testing::RouteTest {
 protected:
  // Default rows stay out: several tests expect an empty first list and generated ids that start
  // at 1, and the defaults test needs bare tables to show that two runs store one set.
  KosakataRoutes() : RouteTest(TestDatabase::Options{.load_defaults = false}) {}

  // The tables fill this by position, so the member order is part of their format. A {} for body
  // or role gives nullopt, not an empty text: no role means a call without a login.
  struct Case {
    std::string method, path;
    std::optional<std::string> body, role;
    int status;
    std::string answer;
  };
  // Bodies are compared as text, so key order and spacing count too. A failed check does not stop
  // the run, and later rows build on earlier ones, so look at the first failure.
  void run(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      auto r = call(c.method, c.path, c.body, c.role);
      EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << c.body.value_or("") << " as "
                                    << c.role.value_or("-");
      EXPECT_EQ(r.body, c.answer) << c.method << " " << c.path << " " << c.body.value_or("");
    }
  }
  static std::string sesi_tidak_ada() {
    return envelope("Sesi login tidak ditemukan. Silakan login terlebih dahulu.");
  }
};

}  // namespace

// Names are trimmed but need not be unique: Obat Keras is stored twice, as 1 and 3, and the list
// is in id order. The blank name is made of Unicode spaces, which the raw string leaves for the
// JSON parser to decode; trimming ASCII spaces alone would let it through. Roles are case
// sensitive, so Gudang is refused where gudang may add. The refused additions use up no id: the
// first stored row is still 1.
TEST_F(KosakataRoutes, Golongan) {
  const std::string p = "/api/inventori/golongan";
  run({
      {"GET", p, {}, {}, 200, R"({"data":[],"success":true})"},
      {"POST", p, R"({"nama_golongan":" Obat Keras "})", {}, 401, sesi_tidak_ada()},
      {"POST", p, R"({"nama_golongan":"Obat Keras"})", "kasir", 403, gate("kasir")},
      {"POST", p, R"({"nama_golongan":"Obat Keras"})", "Gudang", 403, gate("Gudang")},
      {"POST", p, R"({"nama_golongan":"\u3000\u00a0 "})", "gudang", 400,
       envelope("Gagal menambah golongan: Nama golongan obat tidak boleh kosong")},
      {"POST", p, R"({"nama_golongan":" Obat Keras "})", "gudang", 200,
       R"({"id_golongan":1,"pesan":"Golongan obat berhasil ditambahkan","success":true})"},
      {"POST", p, R"({"nama_golongan":"Obat Bebas"})", "apoteker", 200,
       R"({"id_golongan":2,"pesan":"Golongan obat berhasil ditambahkan","success":true})"},
      {"POST", p, R"({"nama_golongan":"Obat Keras"})", "pemilik", 200,
       R"({"id_golongan":3,"pesan":"Golongan obat berhasil ditambahkan","success":true})"},
      {"GET", p, {}, {}, 200,
       R"({"data":[{"id_golongan":1,"nama_golongan":"Obat Keras"},{"id_golongan":2,"nama_golongan":"Obat Bebas"},)"
       R"({"id_golongan":3,"nama_golongan":"Obat Keras"}],"success":true})"},
  });
  // A body that does not fit is refused before the guard.
  EXPECT_EQ(call("POST", p, R"({"nama_golongan":null})").status, 422);
  EXPECT_EQ(db->query_value("SELECT COUNT(*) FROM golongan_obat"), "3");

  // Makes a well-formed request fail in the database itself. The stored names have 10 characters
  // and fit into 12, so the ALTER goes through, while the 22 characters sent next do not fit.
  db->exec("ALTER TABLE golongan_obat MODIFY nama_golongan VARCHAR(12) NOT NULL");
  auto r = call("POST", p, R"({"nama_golongan":"Terlalu panjang sekali"})", "pemilik");
  EXPECT_EQ(r.status, 400);
  EXPECT_TRUE(json::parse(r.body)["pesan"].get<std::string>().starts_with("Gagal menambah golongan: Data too long"))
      << r.body;
  // The route refuses a null name, so the row is inserted directly once the column allows it. The
  // list does not skip such a row: the whole GET fails.
  db->exec("ALTER TABLE golongan_obat MODIFY nama_golongan VARCHAR(100) NULL; "
           "INSERT INTO golongan_obat (nama_golongan) VALUES (NULL)");
  r = call("GET", p);
  EXPECT_EQ(r.status, 500);
  EXPECT_TRUE(json::parse(r.body)["pesan"].get<std::string>().starts_with("Gagal memuat golongan obat: ")) << r.body;
}

// Only the name is trimmed here: the description keeps its spaces, and empty and null stay
// distinct. The list is sorted by name, so Antibiotik (2) and Bebas (3) come before Vitamin (1).
TEST_F(KosakataRoutes, Kategori) {
  const std::string p = "/api/inventori/kategori";
  run({
      {"GET", p, {}, {}, 200, R"({"data":[],"success":true})"},
      {"POST", p, R"({"nama_kategori":"Vitamin"})", {}, 401, sesi_tidak_ada()},
      {"POST", p, R"({"nama_kategori":"Vitamin"})", "kasir", 403, gate("kasir")},
      {"POST", p, R"({"nama_kategori":"  "})", "gudang", 400,
       envelope("Gagal menambah kategori: Nama kategori obat tidak boleh kosong")},
      {"POST", p, R"({"nama_kategori":" Vitamin ","keterangan":" suplemen "})", "gudang", 200,
       R"({"id_kategori":1,"pesan":"Kategori obat berhasil ditambahkan","success":true})"},
      {"POST", p, R"({"nama_kategori":"Antibiotik","keterangan":""})", "pemilik", 200,
       R"({"id_kategori":2,"pesan":"Kategori obat berhasil ditambahkan","success":true})"},
      {"POST", p, R"({"nama_kategori":"Bebas","keterangan":null})", "apoteker", 200,
       R"({"id_kategori":3,"pesan":"Kategori obat berhasil ditambahkan","success":true})"},
      {"GET", p, {}, {}, 200,
       R"({"data":[{"id_kategori":2,"keterangan":"","nama_kategori":"Antibiotik"},)"
       R"({"id_kategori":3,"keterangan":null,"nama_kategori":"Bebas"},)"
       R"({"id_kategori":1,"keterangan":" suplemen ","nama_kategori":"Vitamin"}],"success":true})"},
  });
  EXPECT_EQ(call("POST", p, R"({"nama_kategori":"X","keterangan":5})", "pemilik").status, 422);
  EXPECT_EQ(db->query_value("SELECT COUNT(*) FROM kategori_obat"), "3");
}

// Adding a name that exists neither fails nor overwrites: the answer carries the stored row, and
// the category and description sent with it are dropped. Of the stored statuses only 0 changes, to
// 1. The list shows status 1 alone, so at first just Pusing appears.
TEST_F(KosakataRoutes, Indikasi) {
  const std::string p = "/api/inventori/indikasi";
  // One row for each case of an existing name: 5 is inactive and gets re-activated, 6 is active, 7
  // has a status that is neither. The explicit ids end at 7, so the first new row gets 8.
  db->exec("INSERT INTO master_indikasi (id_indikasi, nama_indikasi, kategori_keluhan, deskripsi, status_aktif) VALUES "
           "(5, 'Batuk Kering', 'Pernapasan', 'lama', 0), (6, 'Pusing', 'Kepala', NULL, 1), "
           "(7, 'Mual', 'Pencernaan', NULL, 2)");
  const std::string ok = "Master keluhan / indikasi berhasil ditambahkan";
  run({
      {"GET", p, {}, {}, 200,
       R"({"data":[{"deskripsi":null,"id_indikasi":6,"kategori_keluhan":"Kepala","nama_indikasi":"Pusing","status_aktif":1}],"success":true})"},
      {"POST", p, R"({"nama_indikasi":"Demam"})", {}, 401, sesi_tidak_ada()},
      {"POST", p, R"({"nama_indikasi":"Demam"})", "kasir", 403, gate("kasir")},
      {"POST", p, R"({"nama_indikasi":" "})", "gudang", 400,
       envelope("Gagal menambah master indikasi: Nama indikasi / keluhan wajib diisi")},
      // New: trimmed name, "Umum" for an absent category, null description.
      {"POST", p, R"({"nama_indikasi":"  Demam Tinggi "})", "gudang", 200,
       R"({"data":{"deskripsi":null,"id_indikasi":8,"kategori_keluhan":"Umum","nama_indikasi":"Demam Tinggi","status_aktif":1},"pesan":")" +
           ok + R"(","success":true})"},
      // An empty category and description stay empty.
      {"POST", p, R"({"nama_indikasi":"Gatal","kategori_keluhan":"","deskripsi":""})", "pemilik", 200,
       R"({"data":{"deskripsi":"","id_indikasi":9,"kategori_keluhan":"","nama_indikasi":"Gatal","status_aktif":1},"pesan":")" +
           ok + R"(","success":true})"},
      // Re-activation by another letter case keeps the stored row.
      {"POST", p, R"({"nama_indikasi":"batuk KERING","kategori_keluhan":"X","deskripsi":"Y"})", "apoteker", 200,
       R"({"data":{"deskripsi":"lama","id_indikasi":5,"kategori_keluhan":"Pernapasan","nama_indikasi":"Batuk Kering","status_aktif":1},"pesan":")" +
           ok + R"(","success":true})"},
      // Already active, and a status other than 0 or 1: nothing written, the stored row answered.
      {"POST", p, R"({"nama_indikasi":"pusing"})", "pemilik", 200,
       R"({"data":{"deskripsi":null,"id_indikasi":6,"kategori_keluhan":"Kepala","nama_indikasi":"Pusing","status_aktif":1},"pesan":")" +
           ok + R"(","success":true})"},
      {"POST", p, R"({"nama_indikasi":"Mual"})", "pemilik", 200,
       R"({"data":{"deskripsi":null,"id_indikasi":7,"kategori_keluhan":"Pencernaan","nama_indikasi":"Mual","status_aktif":2},"pesan":")" +
           ok + R"(","success":true})"},
  });
  EXPECT_EQ(db->query_value("SELECT GROUP_CONCAT(id_indikasi, ':', status_aktif ORDER BY id_indikasi) FROM master_indikasi"),
            "5:1,6:1,7:2,8:1,9:1");
  // The order follows the category: empty for Gatal, then Kepala, Pernapasan and Umum. Mual, with
  // status 2, is left out although its addition was answered with success.
  auto list = json::parse(call("GET", p).body)["data"];
  std::vector<std::string> names;
  for (auto& row : list) names.push_back(row["nama_indikasi"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Gatal", "Pusing", "Batuk Kering", "Demam Tinggi"}));
}

// Four threads add one name at the same moment. Each round needs a fresh name, because one already
// stored would simply be found and there would be no race to insert.
TEST_F(KosakataRoutes, IndikasiAddedTwiceAtOnceStoresOneRow) {
  for (int round = 0; round < 5; ++round) {
    const std::string body = R"({"nama_indikasi":"Sama )" + std::to_string(round) + R"("})";
    std::vector<HttpResponse> answers(4);
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start, so references into it stay valid, and
    // each thread writes its own element, which needs no lock.
    for (auto& a : answers)
      threads.emplace_back([&, body] { a = call("POST", "/api/inventori/indikasi", body, "pemilik"); });
    for (auto& t : threads) t.join();
    // The additions that lose the race answer the winner's row, not the key's refusal.
    for (const auto& a : answers) {
      EXPECT_EQ(a.status, 200) << a.body;
      EXPECT_EQ(a.body, answers.front().body);
    }
    EXPECT_EQ(db->query_value("SELECT COUNT(*) FROM master_indikasi WHERE nama_indikasi = 'Sama " +
                              std::to_string(round) + "'"),
              "1");
  }
}

// DELETE sets the status and keeps the row, so the last PUT brings Dus back under the same id.
// Both PUT and DELETE answer success for the unknown id 999, and DELETE may be repeated, so
// success does not tell that a row was changed. The list is sorted by name and leaves out status 0
// and 2.
TEST_F(KosakataRoutes, MasterSatuan) {
  const std::string p = "/api/inventori/master-satuan";
  run({
      {"GET", p, {}, {}, 200, R"({"data":[],"success":true})"},
      {"POST", p, R"({"nama_satuan":"Box"})", {}, 401, sesi_tidak_ada()},
      {"POST", p, R"({"nama_satuan":"Box"})", "kasir", 403, gate("kasir")},
      {"POST", p, R"({"nama_satuan":"\u2003"})", "gudang", 400, envelope("Nama satuan kemasan tidak boleh kosong")},
      {"POST", p, R"({"nama_satuan":" Strip ","keterangan":""})", "gudang", 200,
       R"({"id_master_satuan":1,"pesan":"Master satuan berhasil ditambahkan","success":true})"},
      {"POST", p, R"({"nama_satuan":"Box","keterangan":"isi 10"})", "apoteker", 200,
       R"({"id_master_satuan":2,"pesan":"Master satuan berhasil ditambahkan","success":true})"},
      {"GET", p, {}, {}, 200,
       R"({"data":[{"id_master_satuan":2,"keterangan":"isi 10","nama_satuan":"Box","status_aktif":1},)"
       R"({"id_master_satuan":1,"keterangan":"","nama_satuan":"Strip","status_aktif":1}],"success":true})"},
      // PUT: keterangan left out clears it, status left out stays.
      {"PUT", p + "/2", R"({"nama_satuan":" Dus "})", "gudang", 200, envelope("Master satuan berhasil diperbarui", true)},
      {"PUT", p + "/2", R"({"nama_satuan":" "})", "gudang", 400, envelope("Nama satuan kemasan tidak boleh kosong")},
      {"PUT", p + "/999", R"({"nama_satuan":"X"})", "pemilik", 200, envelope("Master satuan berhasil diperbarui", true)},
      {"PUT", p + "/2", R"({"nama_satuan":"Dus"})", "kasir", 403, gate("kasir")},
      {"GET", p, {}, {}, 200,
       R"({"data":[{"id_master_satuan":2,"keterangan":null,"nama_satuan":"Dus","status_aktif":1},)"
       R"({"id_master_satuan":1,"keterangan":"","nama_satuan":"Strip","status_aktif":1}],"success":true})"},
      // gudang hides a name through PUT, but may not DELETE.
      {"PUT", p + "/1", R"({"nama_satuan":"Strip","status_aktif":2})", "gudang", 200,
       envelope("Master satuan berhasil diperbarui", true)},
      {"DELETE", p + "/2", {}, "gudang", 403, gate("gudang")},
      {"DELETE", p + "/2", {}, {}, 401, sesi_tidak_ada()},
      {"DELETE", p + "/2", {}, "apoteker", 200, envelope("Master satuan berhasil dinonaktifkan", true)},
      {"DELETE", p + "/2", {}, "pemilik", 200, envelope("Master satuan berhasil dinonaktifkan", true)},
      {"DELETE", p + "/999", {}, "pemilik", 200, envelope("Master satuan berhasil dinonaktifkan", true)},
      {"GET", p, {}, {}, 200, R"({"data":[],"success":true})"},
      {"PUT", p + "/2", R"({"nama_satuan":"Dus","status_aktif":1})", "pemilik", 200,
       envelope("Master satuan berhasil diperbarui", true)},
  });
  EXPECT_EQ(db->query_value("SELECT GROUP_CONCAT(id_master_satuan, ':', status_aktif ORDER BY id_master_satuan) "
                            "FROM master_satuan"),
            "1:2,2:1");
  // Refused by the HTTP layer before the guard, whatever the token.
  for (const char* body : {R"({"nama_satuan":"X","status_aktif":true})", R"({"nama_satuan":"X","status_aktif":"1"})",
                           R"({"nama_satuan":"X","status_aktif":1.0})", R"({"nama_satuan":"X","status_aktif":128})"}) {
    // No role is sent, so a 401 here would mean that the guard ran first. The last body's 128 is
    // one above the largest signed 8-bit number.
    auto r = call("PUT", p + "/2", std::string(body));
    EXPECT_TRUE(r.status == 400 || r.status == 422) << body << " " << r.status;
    EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8") << body;
  }
  // Path ids are parsed before the guard too: without a role the answer is still 400, not 401.
  // 2147483648 is one above the largest signed 32-bit number.
  EXPECT_EQ(call("DELETE", p + "/abc").status, 400);
  EXPECT_EQ(call("DELETE", p + "/2147483648").status, 400);

  // Without the table both routes answer 500, but DELETE gives the bare database text while GET
  // puts its own prefix in front. Nothing on unit names works after this, so it stays last.
  db->exec("DROP TABLE master_satuan");
  auto r = call("DELETE", p + "/2", std::nullopt, "pemilik");
  EXPECT_EQ(r.status, 500);
  EXPECT_TRUE(json::parse(r.body)["pesan"].get<std::string>().starts_with("Table")) << r.body;
  r = call("GET", p);
  EXPECT_EQ(r.status, 500);
  EXPECT_TRUE(json::parse(r.body)["pesan"].get<std::string>().starts_with("Gagal mengambil master satuan: Table"))
      << r.body;
}

TEST_F(KosakataRoutes, DefaultsAreIdempotentAndOrdered) {
  const std::string sql = [] {
    std::ifstream f(std::string(ZV_SOURCE_DIR) + "/db/defaults.sql");
    return std::string(std::istreambuf_iterator<char>(f), {});
  }();
  db->exec(sql);
  // The second run must add nothing; plain inserts would double the counts checked below or fail
  // on a key.
  db->exec(sql);
  // Sorted by id, so the order of the classes in the script matters: Obat Keras is third, and the
  // drug tests refer to it as class 3.
  EXPECT_EQ(db->query_value("SELECT GROUP_CONCAT(nama_golongan ORDER BY id_golongan SEPARATOR ',') FROM golongan_obat"),
            "Obat Bebas,Obat Bebas Terbatas,Obat Keras,Psikotropika,Narkotika,Obat Herbal,Alat Kesehatan");
  EXPECT_EQ(db->query_value("SELECT COUNT(*) FROM kategori_obat WHERE nama_kategori = 'Umum'"), "1");
  EXPECT_EQ(db->query_value("SELECT COUNT(*) FROM master_satuan"), "12");
}

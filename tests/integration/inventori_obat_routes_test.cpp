// GET /api/inventori/obat and GET /api/inventori/barcode/:code.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "repository/obat_repository.hpp"
#include "support_app/route_test.hpp"

namespace zv = zenvaro;
using nlohmann::json;
using zenvaro::testing::HttpResponse;

namespace {

// Stores one fixed set of drugs with their units, prices, batches and indications, then reads it
// back through the list route, the barcode route and the repository's number query. The expected
// values are worked out from that set, so changing one seeded row can move the results of several
// tests. The constructor runs before each test and inserts fixed ids, so it needs a database that
// does not hold them yet. Tests that drop a table do so after their other requests. The last test
// changes a batch from a second thread while it reads.
class ObatRoutes : public zv::testing::RouteTest {
 protected:
  // The rows are picked to differ in one respect each. Stored stock disagrees with the batches on
  // purpose (A1 has 99 against 5), so a test can tell which one was used. Categories 0 and 999
  // have no row here. No class is inserted, yet A1 must show Obat Keras for class 3, so this
  // fixture relies on the default rows. In the raw string the SQL text E''5\\x stands for the id
  // E'5\x.
  ObatRoutes() {
    db->exec(R"sql(
      INSERT INTO kategori_obat (id_kategori, nama_kategori) VALUES (10, 'Antibiotik');
      INSERT INTO master_indikasi (id_indikasi, nama_indikasi, kategori_keluhan, status_aktif) VALUES
        (1, 'Demam', 'Umum', 1), (2, 'Batuk', 'Umum', 0), (3, 'Alergi', 'Kulit', 1);
      INSERT INTO obat (id_obat, nama_obat, id_kategori, id_golongan, satuan_dasar, stok_minimal, stok_sekarang,
                        margin_jual_persen, lokasi_rak, kandungan_zat_aktif, indikasi_singkat, aturan_pakai_default,
                        kondisi_penyimpanan, status_aktif) VALUES
        ('A1', 'Alpha', 10, 3, 'Tablet', 10, 99, 20, 'R1', 'amoxicillin', NULL, '3x1', 'suhu_ruang', 1),
        ('B2', 'Beta', 0, NULL, 'Tablet', 0, 50, 0, NULL, NULL, NULL, NULL, 'suhu_ruang', 1),
        ('C3', 'Gamma', 10, NULL, 'Botol', 0, 40, 0, NULL, NULL, NULL, NULL, 'sejuk', 1),
        ('D4', 'Delta', NULL, NULL, 'Tablet', 0, 7, 0, NULL, 'paracetamol', NULL, NULL, 'suhu_ruang', 0),
        ('E''5\\x', 'Epsilon', NULL, NULL, 'Tube', 0, 0, 0, NULL, NULL, NULL, NULL, 'suhu_ruang', 1),
        ('F6', 'Zeta', 999, NULL, 'Tablet', 0, 0, 0, NULL, NULL, 'sakit kepala', NULL, 'suhu_ruang', 1),
        ('G7', 'Eta', NULL, NULL, 'Pcs', 0, 0, 0, NULL, NULL, NULL, NULL, 'suhu_ruang', 1);
      INSERT INTO satuan_obat (id_satuan, id_obat, nama_satuan, faktor_kali, harga_beli, barcode,
                               apakah_satuan_beli, apakah_satuan_jual) VALUES
        (1, 'A1', 'Tablet', 1, 1000, '', 0, 1),
        (2, 'A1', 'Box', 10, 9500.5, '8990001', 1, 0),
        (3, 'D4', 'Tablet', 1, 500, '8990004', 1, 1),
        (4, 'E''5\\x', 'Tube', 1, 100, NULL, 1, 1),
        (5, 'B2', 'Tablet', 1, 100, '8990004', 0, 0);
      INSERT INTO harga_satuan_obat (id_satuan, id_jenis_harga, harga_jual) VALUES
        (1, 'UMUM', 1200), (1, 'GROSIR', 1100), (2, 'UMUM', 12000), (2, 'GROSIR', 11000), (2, 'MITRA', 10500),
        (2, 'KARYAWAN', 10000), (4, 'UMUM', 150);
      INSERT INTO batch_obat (id_batch, id_obat, nomor_batch, tanggal_kadaluarsa, sisa_stok, harga_beli_satuan_dasar,
                              margin_persen, harga_jual_satuan_dasar, status_batch) VALUES
        (1, 'A1', 'A-LAMA', '2027-01-31', 0, 900, 20, 1080, 'aktif'),
        (2, 'A1', 'A-BARU', '2026-06-30', 5, NULL, 20, 1200, 'aktif'),
        (3, 'B2', 'B-1', '2026-05-01', 5, 80, NULL, NULL, 'aktif'),
        (4, 'B2', 'B-2', '2026-04-01', -2, 80, NULL, NULL, 'aktif'),
        (5, 'C3', 'C-1', '2026-04-01', 8, 80, NULL, NULL, 'karantina'),
        (6, 'E''5\\x', 'E-1', '2026-04-01', 3, 10, 5, 11, 'aktif');
      INSERT INTO obat_indikasi (id_obat, id_indikasi) VALUES ('A1', 1), ('A1', 2), ('E''5\\x', 3), ('E''5\\x', 1);
    )sql");
  }

  // For answers that succeed: a refusal in plain text would make the parse throw, so tests of
  // failures use call directly.
  json list(const std::string& query = "") {
    auto r = call("GET", "/api/inventori/obat" + query);
    EXPECT_EQ(r.status, 200) << query << ": " << r.body;
    auto j = json::parse(r.body);
    EXPECT_TRUE(j["success"].get<bool>());
    return j["data"];
  }
  std::vector<std::string> ids(const std::string& query) {
    std::vector<std::string> out;
    for (auto& d : list(query)) out.push_back(d["id_obat"]);
    return out;
  }
  // The pointer leads into data and is good only while that value lives; a list() result passed
  // straight in must be read within the same expression. nullptr when no drug has the id.
  const json* find(const json& data, const std::string& id) {
    for (auto& d : data)
      if (d["id_obat"] == id) return &d;
    return nullptr;
  }
};

using V = std::vector<std::string>;

}  // namespace

// Pins key order and number format (5.0, not 5) along with the values. The emptied batch A-LAMA
// and the inactive indication Batuk are left out. A price kind without a row reads 0.0, as
// harga_mitra of Tablet does, while a null purchase price of a batch stays null.
TEST_F(ObatRoutes, WholeDrugIsWrittenExactly) {
  auto r = call("GET", "/api/inventori/obat?q=Alpha");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body,
            R"({"data":[{"aturan_pakai_default":"3x1","batch_aktif":[{"harga_beli_satuan_dasar":null,)"
            R"("harga_jual_satuan_dasar":1200.0,"id_batch":2,"margin_persen":20.0,"nomor_batch":"A-BARU",)"
            R"("sisa_stok":5.0,"status_batch":"aktif","tanggal_kadaluarsa":"2026-06-30"}],)"
            R"("daftar_indikasi":["Demam"],"id_golongan":3,"id_kategori":10,"id_obat":"A1","indikasi_singkat":null,)"
            R"("kandungan_zat_aktif":"amoxicillin","kondisi_penyimpanan":"suhu_ruang","lokasi_rak":"R1",)"
            R"("margin_jual_persen":20.0,"nama_golongan":"Obat Keras","nama_kategori":"Antibiotik",)"
            R"("nama_obat":"Alpha","satuan_dasar":"Tablet","satuan_list":[)"
            R"({"apakah_satuan_beli":true,"apakah_satuan_jual":false,"barcode":"8990001","faktor_kali":10,)"
            R"("harga_beli":9500.5,"harga_grosir":11000.0,"harga_karyawan":10000.0,"harga_mitra":10500.0,)"
            R"("harga_umum":12000.0,"id_satuan":2,"nama_satuan":"Box"},)"
            R"({"apakah_satuan_beli":false,"apakah_satuan_jual":true,"barcode":"","faktor_kali":1,)"
            R"("harga_beli":1000.0,"harga_grosir":1100.0,"harga_karyawan":0.0,"harga_mitra":0.0,)"
            R"("harga_umum":1200.0,"id_satuan":1,"nama_satuan":"Tablet"}],)"
            R"("status_aktif":true,"stok_minimal":10.0,"stok_sekarang":5.0}],"success":true})");
}

TEST_F(ObatRoutes, StockFigureNamesAndEmptyLists) {
  auto all = list();
  V order;
  for (auto& d : all) order.push_back(d["id_obat"]);
  EXPECT_EQ(order, (V{"A1", "B2", "D4", "E'5\\x", "G7", "C3", "F6"}));  // by name

  struct Case {
    std::string id;
    double stok;
    std::size_t batches;
  };
  // With batches, the stock is the sum of the active ones, negative included: B2 has 5 - 2 = 3,
  // though only B-1 is listed. C3 has just a quarantined batch and gets 0, not its stored 40. D4
  // has no batch at all, so its stored 7 is used.
  for (const Case& c : {Case{"A1", 5.0, 1}, Case{"B2", 3.0, 1}, Case{"C3", 0.0, 0}, Case{"D4", 7.0, 0},
                        Case{"E'5\\x", 3.0, 1}, Case{"G7", 0.0, 0}}) {
    const json* d = find(all, c.id);
    ASSERT_NE(d, nullptr) << c.id;
    EXPECT_EQ((*d)["stok_sekarang"].get<double>(), c.stok) << c.id;
    EXPECT_EQ((*d)["batch_aktif"].size(), c.batches) << c.id;
  }
  // B-2 expires earlier but holds -2, so it counts in the sum and is missing from the list.
  EXPECT_EQ((*find(all, "B2"))["batch_aktif"][0]["nomor_batch"], "B-1");

  // Ids with a quote and a backslash get their units, batches and names like any other.
  const json& e = *find(all, "E'5\\x");
  EXPECT_EQ(e["satuan_list"].size(), 1u);
  EXPECT_EQ(e["daftar_indikasi"], json::parse(R"(["Alergi","Demam"])"));
  EXPECT_EQ(e["satuan_list"][0]["barcode"], nullptr);

  // A dangling category keeps its id with a null name; no category gives two nulls.
  EXPECT_EQ((*find(all, "F6"))["id_kategori"], 999);
  EXPECT_EQ((*find(all, "F6"))["nama_kategori"], nullptr);
  EXPECT_EQ((*find(all, "G7"))["id_kategori"], nullptr);
  EXPECT_EQ((*find(all, "G7"))["satuan_list"], json::array());
  EXPECT_EQ((*find(all, "G7"))["daftar_indikasi"], json::array());
  EXPECT_EQ((*find(all, "D4"))["status_aktif"], false);
  // Retired units are listed with both flags false.
  EXPECT_EQ((*find(all, "B2"))["satuan_list"][0]["apakah_satuan_beli"], false);
  EXPECT_EQ((*find(all, "B2"))["satuan_list"][0]["apakah_satuan_jual"], false);
}

TEST_F(ObatRoutes, SearchAndFilters) {
  struct Case {
    std::string query;
    V expected;
  };
  // The expected ids are in the order of the drug names. %2B10 decodes to +10 and is read as 10.
  // Category 0 is a real filter value, not a way to say none, and status 2 is accepted but matches
  // no drug. Filters combine with AND: Alpha and Gamma contain an a, are active and have category
  // 10. An unknown parameter is ignored even when repeated. The retired unit of B2 is still found
  // by its barcode.
  const Case cases[] = {
      {"?q=Alph", {"A1"}},                 // name
      {"?q=e%275", {"E'5\\x"}},            // id
      {"?q=paracet", {"D4"}},              // ingredients
      {"?q=kepala", {"F6"}},               // short indication
      {"?q=Demam", {"A1", "E'5\\x"}},      // indication name
      {"?q=Batuk", {"A1"}},                // an inactive indication still finds the drug
      {"?q=8990001", {"A1"}},              // a whole barcode
      {"?q=899000", {}},                   // part of a barcode does not match
      {"?q=8990004", {"B2", "D4"}},        // one barcode on two drugs
      {"?q=_eta", {"B2", "D4", "F6"}},     // the underscore is a wildcard (Beta, paracetamol, Zeta)
      {"?q=%25", {"A1", "B2", "D4", "E'5\\x", "G7", "C3", "F6"}},
      {"?q=%20%20Alpha%20", {"A1"}},       // trimmed
      {"?q=+", {"A1", "B2", "D4", "E'5\\x", "G7", "C3", "F6"}},  // blank: no search
      {"?q=", {"A1", "B2", "D4", "E'5\\x", "G7", "C3", "F6"}},
      {"?status_aktif=0", {"D4"}},
      {"?status_aktif=1", {"A1", "B2", "E'5\\x", "G7", "C3", "F6"}},
      {"?status_aktif=2", {}},
      {"?status_aktif=-1", {}},
      {"?kategori_id=0", {"B2"}},
      {"?kategori_id=%2B10", {"A1", "C3"}},
      {"?indikasi_id=2", {"A1"}},
      {"?indikasi_id=3&q=Eps", {"E'5\\x"}},
      {"?q=a&status_aktif=1&kategori_id=10", {"A1", "C3"}},
      {"?other=1&other=2", {"A1", "B2", "D4", "E'5\\x", "G7", "C3", "F6"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(c.query), c.expected) << c.query;

  // The inactive indication's name is not listed.
  EXPECT_EQ((*find(list("?q=Batuk"), "A1"))["daftar_indikasi"], json::parse(R"(["Demam"])"));
}

TEST_F(ObatRoutes, QueryRefusals) {
  // A bare + decodes to a space, so +10 arrives as " 10" and is no number, unlike %2B10 in the
  // search test. 2147483648 and 128 are one above the largest signed 32-bit and 8-bit numbers.
  const std::pair<std::string, std::string> cases[] = {
      {"?kategori_id=+10", "invalid digit found in string"},
      {"?kategori_id=abc", "invalid digit found in string"},
      {"?kategori_id=", "cannot parse integer from empty string"},
      {"?kategori_id=2147483648", "number too large to fit in target type"},
      {"?status_aktif=128", "number too large to fit in target type"},
      {"?status_aktif=true", "invalid digit found in string"},
      {"?status_aktif=1.0", "invalid digit found in string"},
      {"?q=a&q=b", "duplicate field `q`"},
  };
  for (const auto& [query, message] : cases) {
    auto r = call("GET", "/api/inventori/obat" + query);
    EXPECT_EQ(r.status, 400) << query;
    EXPECT_EQ(r.body, "Failed to deserialize query string: " + message) << query;
  }
}

TEST_F(ObatRoutes, ListFailureAndOpenAccess) {
  // The list needs no login, and a token that cannot be read must not turn the answer into a
  // refusal.
  auto bad_token = call("GET", "/api/inventori/obat?q=Alpha", std::nullopt, std::nullopt,
                        {{"authorization", "Bearer rusak"}});
  EXPECT_EQ(bad_token.status, 200);
  db->exec("DROP TABLE batch_obat");
  auto r = call("GET", "/api/inventori/obat");
  EXPECT_EQ(r.status, 500);
  EXPECT_TRUE(json::parse(r.body)["pesan"].get<std::string>().starts_with("Gagal mengambil data obat: ")) << r.body;
}

TEST_F(ObatRoutes, Barcode) {
  struct Case {
    std::string code;
    int status;
    std::string body;
  };
  // 8990004 sits on unit 3 of D4 and unit 5 of B2, so D4 wins. The code is taken as it comes: a
  // leading space makes it unknown, whereas the list's q is trimmed.
  const Case cases[] = {
      {"8990001", 200, R"({"id_obat":"A1","success":true})"},
      {"8990004", 200, R"({"id_obat":"D4","success":true})"},  // an inactive drug; lowest unit id first
      {"%208990001", 404, envelope("Barcode tidak terdaftar")},
      {"899000", 404, envelope("Barcode tidak terdaftar")},
  };
  for (const auto& c : cases) {
    auto r = call("GET", "/api/inventori/barcode/" + c.code);
    EXPECT_EQ(r.status, c.status) << c.code;
    EXPECT_EQ(r.body, c.body) << c.code;
  }
  // A failed lookup must differ from an unknown code: with the table in place, code 1 would get
  // 404.
  db->exec("DROP TABLE satuan_obat");
  auto r = call("GET", "/api/inventori/barcode/1");
  EXPECT_EQ(r.status, 500);
  EXPECT_TRUE(json::parse(r.body)["pesan"].get<std::string>().starts_with("Gagal mencari barcode: ")) << r.body;
}

TEST_F(ObatRoutes, HighestGeneratedNumber) {
  auto max = [&] { return zv::repository::ambil_max_nomor_obat(db->pool()).value(); };
  // No seeded id starts with OBT-, and without a match the result is 0.
  EXPECT_EQ(max(), 0);
  db->exec("INSERT INTO obat (id_obat, nama_obat, satuan_dasar) VALUES ('OBT-0007', 'x', 'x'), "
           "('OBT-0012', 'x', 'x'), ('X-99', 'x', 'x'), ('OBT-abc', 'x', 'x'), ('OBT-', 'x', 'x')");
  // OBT-0012 gives 12. X-99 lacks the prefix and does not count, and the ids with no digits after
  // it do not disturb the maximum.
  EXPECT_EQ(max(), 12);
  db->exec("INSERT INTO obat (id_obat, nama_obat, satuan_dasar) VALUES ('OBT-13a', 'x', 'x')");
  EXPECT_EQ(max(), 13);
  // The old rows must go first, or their 13 would win. What follows the prefix is read with its
  // sign, so the two ids give -5 and -9, and the result is not raised to 0.
  db->exec("DELETE FROM obat WHERE id_obat LIKE 'OBT-%'; "
           "INSERT INTO obat (id_obat, nama_obat, satuan_dasar) VALUES ('OBT--5', 'x', 'x'), ('OBT--9', 'x', 'x')");
  EXPECT_EQ(max(), -5);
}

// A batch flips between active and quarantined while the list is read: every answer's
// stock figure is the sum of the batches it lists.
TEST_F(ObatRoutes, OneSnapshotPerAnswer) {
  // The seed leaves this batch empty, so its flips would not show. With 7 in it, a right answer is
  // either 12 with two batches or 5 with one; a stock and a list read at different moments could
  // mix the two.
  db->exec("UPDATE batch_obat SET sisa_stok = 7 WHERE id_batch = 1");
  std::atomic<bool> stop{false};
  std::thread flipper([&] {
    auto& pool = db->pool();
    bool aktif = true;
    while (!stop) {
      aktif = !aktif;
      (void)pool.execute("UPDATE batch_obat SET status_batch = ? WHERE id_batch = 1",
                         {std::string_view(aktif ? "aktif" : "karantina")});
    }
  });
  // The loop records the first mismatch instead of asserting, because leaving the test with the
  // thread still joinable would end the program.
  std::string mismatch;
  int reads = 0;
  for (; reads < 150 && mismatch.empty(); ++reads) {
    auto data = list("?q=Alpha");
    if (data.size() != 1) {
      mismatch = data.dump();
      break;
    }
    // The quantities are small whole numbers, so the sum is exact and can be compared without a
    // tolerance.
    double sum = 0;
    for (auto& b : data[0]["batch_aktif"]) sum += b["sisa_stok"].get<double>();
    if (data[0]["stok_sekarang"].get<double>() != sum) mismatch = data.dump();
  }
  // Set before the join, which would otherwise wait forever on the flipping loop.
  stop = true;
  flipper.join();  // before any assertion can leave the test
  EXPECT_EQ(mismatch, "") << "after " << reads << " reads";
}

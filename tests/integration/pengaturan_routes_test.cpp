// GET and PUT /api/pengaturan/hak-akses.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support_app/route_test.hpp"

namespace zv = zenvaro;
using nlohmann::json;
using zenvaro::testing::HeaderList;
using zenvaro::testing::HttpResponse;
using zenvaro::testing::TestDatabase;

namespace {

// The eight seeded rows are meant to be the whole table: the exact list bodies, the eight-part
// flags() strings and the row count all rely on it. A row added here has to be added to each of
// them.
class HakAksesRoutes : public zv::testing::RouteTest {
 protected:
  // GoogleTest builds a new fixture object for each test, so the seed is fresh every time. The
  // base class is constructed first, which is why db can be used here already.
  HakAksesRoutes() : RouteTest(TestDatabase::Options{.load_defaults = false}) {
    // The ids are out of step with the expected list order. Value 2 shows that flags are passed on
    // as numbers, 'keuangan' is a role that can be listed but not updated, and rows 7 and 8 share
    // one role and module, so a single update must reach both.
    db->exec(R"sql(
      INSERT INTO hak_akses (id_hak_akses, peran, kode_modul, nama_modul, bisa_akses, keterangan) VALUES
        (1, 'kasir', 'kasir', 'Kasir (POS)', 1, 'Penjualan'),
        (2, 'pemilik', 'laporan', 'Laporan', 1, NULL),
        (3, 'gudang', 'inventori', 'Inventori', 0, 'Stok'),
        (4, 'apoteker', 'inventori', 'Inventori', 2, 'Stok'),
        (5, 'pemilik', 'inventori', 'Inventori', 1, 'Stok'),
        (6, 'keuangan', 'laporan', 'Laporan', 1, NULL),
        (7, 'kasir', 'ganda', 'Ganda', 1, NULL),
        (8, 'kasir', 'ganda', 'Ganda', 1, NULL);
    )sql");
  }

  HttpResponse list(std::optional<std::string> role) { return call("GET", "/api/pengaturan/hak-akses", std::nullopt, role); }
  // The body is raw text rather than json, so tests can send what a json object could not hold,
  // such as a repeated key.
  HttpResponse update(const std::string& body, std::optional<std::string> role) {
    return call("PUT", "/api/pengaturan/hak-akses", body, role);
  }
  // One string for all rows, ordered by id, so a change to a wrong row shows up as well. The seed
  // reads "1,1,0,2,1,1,1,1".
  std::string flags() {
    return db->query_value("SELECT GROUP_CONCAT(bisa_akses ORDER BY id_hak_akses SEPARATOR ',') FROM hak_akses");
  }
};

}  // namespace

TEST_F(HakAksesRoutes, ListOrderRowShapeAndRoles) {
  for (const char* role : {"pemilik", "apoteker"}) {
    auto r = list(role);
    ASSERT_EQ(r.status, 200) << role << ": " << r.body;
    // Rows come by role, in the order keuangan, pemilik, apoteker, gudang, kasir, and by id within
    // a role: 2 before 5, then 1, 7, 8. That is neither alphabetical nor plain id order. The
    // 'Kasir (POS)' line needs the j delimiter because its bracket is followed by a quote, which
    // would end a plain raw string.
    EXPECT_EQ(
        r.body,
        R"({"data":[)"
        R"({"bisa_akses":1,"id_hak_akses":6,"keterangan":null,"kode_modul":"laporan","nama_modul":"Laporan","peran":"keuangan"},)"
        R"({"bisa_akses":1,"id_hak_akses":2,"keterangan":null,"kode_modul":"laporan","nama_modul":"Laporan","peran":"pemilik"},)"
        R"({"bisa_akses":1,"id_hak_akses":5,"keterangan":"Stok","kode_modul":"inventori","nama_modul":"Inventori","peran":"pemilik"},)"
        R"({"bisa_akses":2,"id_hak_akses":4,"keterangan":"Stok","kode_modul":"inventori","nama_modul":"Inventori","peran":"apoteker"},)"
        R"({"bisa_akses":0,"id_hak_akses":3,"keterangan":"Stok","kode_modul":"inventori","nama_modul":"Inventori","peran":"gudang"},)"
        R"j({"bisa_akses":1,"id_hak_akses":1,"keterangan":"Penjualan","kode_modul":"kasir","nama_modul":"Kasir (POS)","peran":"kasir"},)j"
        R"({"bisa_akses":1,"id_hak_akses":7,"keterangan":null,"kode_modul":"ganda","nama_modul":"Ganda","peran":"kasir"},)"
        R"({"bisa_akses":1,"id_hak_akses":8,"keterangan":null,"kode_modul":"ganda","nama_modul":"Ganda","peran":"kasir"})"
        R"(],"success":true})");
  }
  // "Apoteker" fails where "apoteker" passes, so the gate compares the exact case.
  for (const char* role : {"kasir", "gudang", "Apoteker"}) {
    auto r = list(role);
    EXPECT_EQ(r.status, 403) << role;
    EXPECT_EQ(r.body, gate(role));
  }
  EXPECT_EQ(list(std::nullopt).status, 401);
}

TEST_F(HakAksesRoutes, ListOfEmptyTableAndUnreadableRows) {
  db->exec("DELETE FROM hak_akses");
  EXPECT_EQ(list("pemilik").body, R"({"data":[],"success":true})");

  // The value 1 would fit either way; it is the column's change to unsigned that makes the row
  // unreadable, and the list then fails as a whole.
  db->exec(
      "ALTER TABLE hak_akses MODIFY bisa_akses TINYINT UNSIGNED NOT NULL; "
      "INSERT INTO hak_akses (peran, kode_modul, nama_modul, bisa_akses) VALUES ('kasir', 'x', 'X', 1)");
  auto r = list("pemilik");
  EXPECT_EQ(r.status, 500);
  EXPECT_TRUE(json::parse(r.body)["pesan"].get<std::string>().starts_with("Gagal memuat konfigurasi hak akses: "))
      << r.body;
}

TEST_F(HakAksesRoutes, UpdateRules) {
  struct Case {
    const char* name;
    json body;
    int status;
    std::string pesan;
    // The cases run against one table and build on each other, so this is the state after all
    // cases up to this one. Moving or removing a case changes the strings that follow.
    std::string flags_after;  // bisa_akses of rows 1..8
  };
  auto body = [](const char* peran, const char* kode, int bisa) {
    return json{{"peran", peran}, {"kode_modul", kode}, {"bisa_akses", bisa}};
  };
  // The message names the module first and the role second, the reverse of the body helper's
  // arguments.
  auto done = [](const char* kode, const char* peran) {
    return std::string("Hak akses modul '") + kode + "' untuk peran '" + peran + "' berhasil diperbarui";
  };
  // Only the value 0 is refused for the owner: 5 and -1 are stored as they are, in rows 5 and 2.
  // The role check is exact and also refuses 'keuangan', although row 6 has that role. The 'ganda'
  // update turns both 7 and 8 to 0. A module that matches no row still answers 200 and leaves the
  // flags as they were.
  const std::vector<Case> cases = {
      {"owner off refused", body("pemilik", "inventori", 0), 400, "Hak akses Pemilik tidak dapat dinonaktifkan",
       "1,1,0,2,1,1,1,1"},
      {"capital P", body("Pemilik", "inventori", 1), 400, "Peran tidak valid", "1,1,0,2,1,1,1,1"},
      {"leading blank", body(" pemilik", "inventori", 1), 400, "Peran tidak valid", "1,1,0,2,1,1,1,1"},
      {"finance role", body("keuangan", "laporan", 0), 400, "Peran tidak valid", "1,1,0,2,1,1,1,1"},
      {"owner 5 stored as sent", body("pemilik", "inventori", 5), 200, done("inventori", "pemilik"), "1,1,0,2,5,1,1,1"},
      {"owner -1 stored as sent", body("pemilik", "laporan", -1), 200, done("laporan", "pemilik"), "1,-1,0,2,5,1,1,1"},
      {"cashier off", body("kasir", "kasir", 0), 200, done("kasir", "kasir"), "0,-1,0,2,5,1,1,1"},
      {"store room on with 127", body("gudang", "inventori", 127), 200, done("inventori", "gudang"),
       "0,-1,127,2,5,1,1,1"},
      {"both rows of a pair", body("kasir", "ganda", 0), 200, done("ganda", "kasir"), "0,-1,127,2,5,1,0,0"},
      {"unknown module changes nothing", body("apoteker", "tidak-ada", 1), 200, done("tidak-ada", "apoteker"),
       "0,-1,127,2,5,1,0,0"},
      {"empty module code", body("apoteker", "", 1), 200, done("", "apoteker"), "0,-1,127,2,5,1,0,0"},
  };
  for (const auto& c : cases) {
    auto r = update(c.body.dump(), "pemilik");
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.body, json({{"pesan", c.pesan}, {"success", c.status == 200}}).dump()) << c.name;
    EXPECT_EQ(flags(), c.flags_after) << c.name;
  }
  // Updates for unknown or empty module codes did not insert rows.
  EXPECT_EQ(db->query_value("SELECT COUNT(*) FROM hak_akses"), "8");

  // Array form, in field order.
  auto arr = update(R"(["apoteker","inventori",1])", "pemilik");
  EXPECT_EQ(arr.status, 200) << arr.body;
  EXPECT_EQ(flags(), "0,-1,127,1,5,1,0,0");
}

TEST_F(HakAksesRoutes, UpdateRefusalsBeforeAnyChange) {
  const std::string before = flags();
  // Only the owner writes.
  auto pharmacist = update(R"({"peran":"kasir","kode_modul":"kasir","bisa_akses":0})", "apoteker");
  EXPECT_EQ(pharmacist.status, 403);
  EXPECT_EQ(pharmacist.body, gate("apoteker"));

  // The body reader answers first, token or not.
  const std::vector<std::string> bodies = {
      R"({"peran":"kasir","kode_modul":"kasir","bisa_akses":true})",
      R"({"peran":"kasir","kode_modul":"kasir","bisa_akses":"1"})",
      R"({"peran":"kasir","kode_modul":"kasir","bisa_akses":1.0})",
      R"({"peran":"kasir","kode_modul":"kasir","bisa_akses":200})",
      R"({"peran":"kasir","kode_modul":"kasir","bisa_akses":null})",
      R"({"peran":"kasir","kode_modul":"kasir"})",
      R"({"peran":"kasir","peran":"kasir","kode_modul":"kasir","bisa_akses":0})",
  };
  // Each body is sent with the owner's token and without any. The value 200 is above 127, the top
  // of a signed 8-bit integer; 1.0 is refused as a non-integer, and a repeated key is refused even
  // when both values agree.
  for (const auto& b : bodies) {
    for (const std::optional<std::string>& role : {std::optional<std::string>("pemilik"), std::optional<std::string>()}) {
      auto r = update(b, role);
      EXPECT_TRUE(r.status == 400 || r.status == 422) << b << ": " << r.status;
      // The plain text type tells these refusals from the JSON envelope that the later checks
      // answer with.
      EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8") << b;
    }
  }
  // Sent without a token as well, so the content type is judged before the session.
  auto not_json = zv::testing::http_request(port(), "PUT", "/api/pengaturan/hak-akses", "peran=kasir",
                                            {{"Content-Type", "text/plain"}});
  EXPECT_EQ(not_json.status, 415);
  EXPECT_EQ(flags(), before);
}

TEST_F(HakAksesRoutes, UpdateDatabaseErrorIs400WithItsText) {
  db->exec("DROP TABLE hak_akses");
  auto r = update(R"({"peran":"kasir","kode_modul":"kasir","bisa_akses":0})", "pemilik");
  // A database failure on update answers 400, whereas the list answers 500. The text is only
  // searched for the table name, since its wording belongs to the database.
  EXPECT_EQ(r.status, 400);
  auto body = json::parse(r.body);
  EXPECT_EQ(body["success"], false);
  EXPECT_NE(body["pesan"].get<std::string>().find("hak_akses"), std::string::npos) << r.body;
}

// The order every guarded route answers in: the body before the token, the token
// before the role, the role before the rules.
TEST_F(HakAksesRoutes, RefusalOrderThroughTheSessionExtractor) {
  const std::string good = R"({"peran":"kasir","kode_modul":"kasir","bisa_akses":0})";
  const std::string before = flags();
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> role;
    HeaderList headers;
    int status;
    // Left empty where only the status is compared.
    std::string answer;
  };
  // Each case gets past the checks of the ones before it. The first two carry a bad body together
  // with a missing token or a wrong role and still get 422. A forged token is answered with a
  // different text from an absent one.
  const std::vector<Case> cases = {
      {"bad body without a token", R"({"peran":"kasir"})", std::nullopt, {}, 422, ""},
      {"bad body with a wrong role", R"({"peran":"kasir"})", "kasir", {}, 422, ""},
      {"no token", good, std::nullopt, {}, 401, envelope("Sesi login tidak ditemukan. Silakan login terlebih dahulu.")},
      {"forged token", good, std::nullopt, {{"Authorization", "Bearer a.b.c"}}, 401,
       envelope("Sesi login telah kedaluwarsa atau tidak sah.")},
      {"role not admitted", good, "apoteker", {}, 403, gate("apoteker")},
      {"rule", R"({"peran":"pemilik","kode_modul":"kasir","bisa_akses":0})", "pemilik", {}, 400,
       envelope("Hak akses Pemilik tidak dapat dinonaktifkan")},
  };
  for (const auto& c : cases) {
    auto r = call("PUT", "/api/pengaturan/hak-akses", c.body, c.role, c.headers);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    if (!c.answer.empty()) {
      EXPECT_EQ(r.body, c.answer) << c.name;
    }
  }
  EXPECT_EQ(flags(), before);
  // The same body that was refused for its token or role goes through for the owner, so those
  // refusals were not caused by the body.
  auto ok = update(good, "pemilik");
  EXPECT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.body, envelope("Hak akses modul 'kasir' untuk peran 'kasir' berhasil diperbarui", true));
}

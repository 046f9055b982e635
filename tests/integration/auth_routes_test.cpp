// POST /api/auth/login, /api/auth/verify and /api/auth/supervisor-authorize.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/routes.hpp"
#include "service/auth_service.hpp"
#include "support/http_client.hpp"
#include "support/test_db.hpp"
#include "support_app/app_fixture.hpp"
#include "support_http/in_process_server.hpp"
#include "util/crypto.hpp"

namespace zv = zenvaro;
using nlohmann::json;
using zenvaro::testing::HttpResponse;
using zenvaro::testing::InProcessServer;
using zenvaro::testing::TestDatabase;
using zenvaro::testing::add_user;
using zenvaro::testing::test_hash;

namespace {

// The signing-failure test puts this same key back after removing it, so both places must use the
// one constant.
constexpr const char* kKey = "kunci-uji-auth-routes";
// One text for a wrong password, an unknown name and an inactive account, so the answer does not
// tell the caller which it was.
constexpr const char* kWrong = "Nama pengguna atau kata sandi salah";
// Also the answer for a correct password with the wrong role, so it does not confirm that the
// password was right.
constexpr const char* kSupervisorRefused = "Kredensial supervisor salah atau bukan pemilik/apoteker";

// The initialiser registers the environment before main runs, and gtest then owns it and sets it
// up ahead of the first suite. Tokens need the key from the very first login.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new zv::testing::SigningKey(kKey));


json credentials(const std::string& username, const std::string& password) {
  return json{{"username", username}, {"password", password}};
}

// All tests of the suite share one database and one server. The history table therefore grows from
// test to test, and each test compares counts before and after instead of expecting a fixed
// number. Tests that change users or tables build their own database.
class AuthRoutes : public ::testing::Test {
 protected:
  // The users cover each stored password form and each reason for refusal that the tests below
  // rely on; changing a row here changes the expected answers there. The database comes first
  // because the server takes its pool.
  static void SetUpTestSuite() {
    db = new TestDatabase;
    add_user(*db, "USR-OWN", "Bu Pemilik", "pemilik1", test_hash("rahasia"), "pemilik");
    add_user(*db, "USR-APT", "Pak Apoteker", "apoteker1", test_hash("obat123", "$2a$"), "apoteker");
    add_user(*db, "USR-KSR", "Kasir \"Satu\"", "kasir1", test_hash("kasir123", "$2y$"), "kasir");
    // This password is stored as clear text, without hashing; login is expected to accept that
    // form too.
    add_user(*db, "USR-GDG", "Orang Gudang", "gudang1", "gudang123", "gudang");
    add_user(*db, "USR-OFF", "Mantan Pemilik", "nonaktif1", test_hash("rahasia"), "pemilik", 0);
    // The role differs from "pemilik" only in its capital letter. Login returns it as stored,
    // while supervisor approval refuses it.
    add_user(*db, "USR-CAP", "Pemilik Kapital", "kapital1", test_hash("rahasia"), "Pemilik");
    // Begins like a bcrypt hash but is not a complete one. A refusal case sends this very string
    // as the password, to show that an unreadable hash is not compared as clear text.
    add_user(*db, "USR-BAD", "Hash Rusak", "rusak1", "$2b$12$bukan-hash", "pemilik");
    server = new InProcessServer(zv::config::bangun_rute(), db->pool());
  }
  // The server goes first because it works on the database's pool.
  static void TearDownTestSuite() {
    delete server;
    delete db;
  }

  static HttpResponse post(const std::string& path, const json& body) {
    return zv::testing::http_json(server->port(), "POST", path, body.dump());
  }
  static HttpResponse login(const std::string& u, const std::string& p) {
    return post("/api/auth/login", credentials(u, p));
  }
  static int history_count() { return std::stoi(db->query_value("SELECT COUNT(*) FROM riwayat_login")); }

  // Static because gtest constructs a new fixture object for every test, while these two must last
  // for the whole suite.
  static inline TestDatabase* db = nullptr;
  static inline InProcessServer* server = nullptr;
};

// Answers are compact JSON with keys in byte order.
void expect_canonical(const HttpResponse& r) {
  EXPECT_EQ(r.header("content-type"), "application/json");
  // The third argument turns exceptions off, so a body that is not JSON comes back as a discarded
  // value and is reported with its text. The ASSERT below leaves only this helper, not the test
  // that called it.
  auto parsed = json::parse(r.body, nullptr, false);
  ASSERT_FALSE(parsed.is_discarded()) << r.body;
  // nlohmann::json keeps object keys sorted and dump() adds no blanks, so parsing and dumping
  // reproduces the body only if it was already compact and in order.
  EXPECT_EQ(parsed.dump(), r.body);
}

}  // namespace

// Runs the same checks for each role and stored password form: the answer, the claims inside the
// token, and the history row the login leaves.
TEST_F(AuthRoutes, LoginSucceedsForEveryRoleAndStoredForm) {
  struct Case {
    const char* username;
    const char* password;
    const char* id;
    const char* nama_lengkap;
    const char* peran;
  };
  const std::vector<Case> cases = {
      {"pemilik1", "rahasia", "USR-OWN", "Bu Pemilik", "pemilik"},      // $2b$
      {"apoteker1", "obat123", "USR-APT", "Pak Apoteker", "apoteker"},  // $2a$
      {"kasir1", "kasir123", "USR-KSR", "Kasir \"Satu\"", "kasir"},     // $2y$
      {"gudang1", "gudang123", "USR-GDG", "Orang Gudang", "gudang"},    // clear text
      {"kapital1", "rahasia", "USR-CAP", "Pemilik Kapital", "Pemilik"},
  };
  for (const auto& c : cases) {
    const int before = history_count();
    // Read before the request, so the token's expiry can be bounded from below.
    const std::uint64_t now = zv::service::detik_sekarang();
    auto r = login(c.username, c.password);
    ASSERT_EQ(r.status, 200) << c.username << ": " << r.body;
    expect_canonical(r);
    auto body = json::parse(r.body);
    // Exactly success, pesan, pengguna and token; a further field slipping into the answer fails
    // here.
    EXPECT_EQ(body.size(), 4u) << r.body;
    EXPECT_EQ(body["success"], true);
    EXPECT_EQ(body["pesan"], "Login berhasil");
    EXPECT_EQ(body["pengguna"], (json{{"id_pengguna", c.id},
                                      {"nama_lengkap", c.nama_lengkap},
                                      {"nama_pengguna", c.username},
                                      {"peran", c.peran}}));

    auto claims = zv::service::verifikasi_token(body["token"].get<std::string>());
    ASSERT_TRUE(claims) << c.username;
    EXPECT_EQ(claims->sub, c.id);
    EXPECT_EQ(claims->nama, c.nama_lengkap);
    EXPECT_EQ(claims->peran, c.peran);
    // A token lasts 86,400 seconds, one day, and two more seconds are allowed for the request
    // itself. With now = 1000, exp must lie between 87400 and 87402.
    EXPECT_GE(claims->exp, now + 86'400);
    EXPECT_LE(claims->exp, now + 86'402);

    EXPECT_EQ(history_count(), before + 1) << c.username;
    EXPECT_EQ(db->query_value("SELECT CONCAT(id_pengguna, '|', alamat_ip, '|', tanggal_login = UTC_DATE()) FROM "
                              "riwayat_login ORDER BY id_riwayat_login DESC LIMIT 1"),
              std::string(c.id) + "|127.0.0.1|1");
  }
}

TEST_F(AuthRoutes, LoginRefusalsLeaveNoHistory) {
  struct Case {
    const char* name;
    std::string username;
    std::string password;
    int status;
    const char* pesan;
  };
  // Values made only of white space, the ideographic space included, count as empty and get 400.
  // Blanks around other text are not trimmed away: " pemilik1" is looked up as it stands and gets
  // 401.
  const std::vector<Case> cases = {
      {"wrong password", "pemilik1", "salah", 401, kWrong},
      {"password case", "pemilik1", "Rahasia", 401, kWrong},
      {"password with trailing blank", "pemilik1", "rahasia ", 401, kWrong},
      {"clear text with trailing blank", "gudang1", "gudang123 ", 401, kWrong},
      {"name with leading blank", " pemilik1", "rahasia", 401, kWrong},
      {"unknown user", "siapa", "rahasia", 401, kWrong},
      {"inactive user, right password", "nonaktif1", "rahasia", 401, kWrong},
      {"unreadable bcrypt value", "rusak1", "$2b$12$bukan-hash", 401, kWrong},
      {"empty name", "", "rahasia", 400, "Nama pengguna dan kata sandi tidak boleh kosong"},
      {"blank password", "pemilik1", " \t\r\n", 400, "Nama pengguna dan kata sandi tidak boleh kosong"},
      {"ideographic space name", "\xE3\x80\x80", "rahasia", 400, "Nama pengguna dan kata sandi tidak boleh kosong"},
      {"empty password", "pemilik1", "", 400, "Nama pengguna dan kata sandi tidak boleh kosong"},
  };
  // Counted once around the whole loop, so a row written by any of the refusals fails the last
  // check.
  const int before = history_count();
  for (const auto& c : cases) {
    auto r = login(c.username, c.password);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.body, json({{"pesan", c.pesan}, {"success", false}}).dump()) << c.name;
  }
  EXPECT_EQ(history_count(), before);
}

TEST_F(AuthRoutes, VerifyReadsOnlyTheTokenKey) {
  auto logged = json::parse(login("kasir1", "kasir123").body);
  const std::string token = logged["token"];
  // Signed with the valid key but with an expiry of 1000, long past, so the expiry is the only
  // ground for refusing it.
  const std::string expired = zv::service::tandatangani_claims({"USR-KSR", "Kasir", "kasir", 1000}).value();
  constexpr const char* kInvalid = R"({"pesan":"Token kedaluwarsa atau tidak valid","success":false})";
  // Several bodies carry a valid token in the wrong place or shape, which shows that only a string
  // under "token" in an object is accepted.
  const std::vector<std::pair<const char*, std::string>> refused = {
      {"empty object", "{}"},
      {"token a number", R"({"token":5})"},
      {"token null", R"({"token":null})"},
      {"array body", json::array({token}).dump()},
      {"string body", json(token).dump()},
      {"with the guard's prefix", json{{"token", "Bearer " + token}}.dump()},
      {"expired", json{{"token", expired}}.dump()},
      {"tampered", json{{"token", token + "x"}}.dump()},
  };
  for (const auto& [name, body] : refused) {
    // These bodies are already JSON text. The post helper would wrap them in quotes as a JSON
    // string, so the request is sent directly.
    auto r = zv::testing::http_json(server->port(), "POST", "/api/auth/verify", body);
    EXPECT_EQ(r.status, 401) << name;
    EXPECT_EQ(r.body, kInvalid) << name;
  }

  // Unknown keys beside the token are ignored, and the answer repeats the token's claims without
  // its expiry.
  auto r = post("/api/auth/verify", {{"token", token}, {"lain", 1}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, R"({"id_pengguna":"USR-KSR","nama":"Kasir \"Satu\"","peran":"kasir","success":true})");
}

// Verification answers from the signed claims, not from the user table. After the update the row
// says inactive and "pemilik", yet the token still passes and still says "kasir".
TEST_F(AuthRoutes, VerifyStillAcceptsTheTokenOfADeactivatedUser) {
  // A database of its own, because the test alters a user. It is declared before the server so
  // that it is destroyed after it.
  TestDatabase own;
  add_user(own, "USR-TMP", "Sementara", "sementara", test_hash("sandi"), "kasir");
  InProcessServer s(zv::config::bangun_rute(), own.pool());
  auto logged = zv::testing::http_json(s.port(), "POST", "/api/auth/login", credentials("sementara", "sandi").dump());
  ASSERT_EQ(logged.status, 200);
  own.exec("UPDATE pengguna SET status_aktif = 0, peran = 'pemilik' WHERE id_pengguna = 'USR-TMP'");
  auto r = zv::testing::http_json(s.port(), "POST", "/api/auth/verify",
                                  json{{"token", json::parse(logged.body)["token"]}}.dump());
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(json::parse(r.body)["peran"], "kasir");
}

// The role cases use correct passwords, so the role alone decides them; the same cashier, store
// room and capital-letter users can log in normally.
TEST_F(AuthRoutes, SupervisorAdmitsOnlyActiveOwnersAndPharmacists) {
  struct Case {
    const char* name;
    std::string username;
    std::string password;
    int status;
    std::string body;
  };
  // Refusals leave body empty because their text is chosen by status in the loop. The second raw
  // strings use the delimiter j since their text contains )" after the role, which would end a
  // plain raw string early.
  const std::vector<Case> cases = {
      {"owner", "pemilik1", "rahasia", 200,
       R"({"data":{"id_pengguna":"USR-OWN","nama_lengkap":"Bu Pemilik","peran":"pemilik"},)"
       R"j("pesan":"Otorisasi disetujui oleh Bu Pemilik (pemilik)","success":true})j"},
      {"pharmacist ($2a$)", "apoteker1", "obat123", 200,
       R"({"data":{"id_pengguna":"USR-APT","nama_lengkap":"Pak Apoteker","peran":"apoteker"},)"
       R"j("pesan":"Otorisasi disetujui oleh Pak Apoteker (apoteker)","success":true})j"},
      {"cashier with right password", "kasir1", "kasir123", 401, ""},
      {"store room with right password", "gudang1", "gudang123", 401, ""},
      {"role with a capital letter", "kapital1", "rahasia", 401, ""},
      {"wrong password", "pemilik1", "salah", 401, ""},
      {"inactive owner", "nonaktif1", "rahasia", 401, ""},
      {"unknown", "siapa", "rahasia", 401, ""},
      {"blank name", " ", "rahasia", 400, ""},
      {"blank password", "pemilik1", "\n", 400, ""},
  };
  const int before = history_count();
  for (const auto& c : cases) {
    auto r = post("/api/auth/supervisor-authorize", credentials(c.username, c.password));
    EXPECT_EQ(r.status, c.status) << c.name;
    if (c.status == 200) {
      EXPECT_EQ(r.body, c.body) << c.name;
      // Approval names the supervisor but must not hand out a token, which would amount to a
      // login.
      EXPECT_EQ(json::parse(r.body).contains("token"), false);
    } else if (c.status == 401) {
      EXPECT_EQ(r.body, json({{"pesan", kSupervisorRefused}, {"success", false}}).dump()) << c.name;
    } else {
      EXPECT_EQ(
          r.body,
          json({{"pesan", "Nama pengguna dan kata sandi supervisor tidak boleh kosong"}, {"success", false}}).dump())
          << c.name;
    }
  }
  // Approvals leave no history row either, unlike a successful login.
  EXPECT_EQ(history_count(), before);
}

// Breaks the schema step by step, so it runs on its own database, outside the shared fixture.
TEST(AuthRoutesDatabaseFailures, HistoryFailureIsIgnoredLookupFailureAnswers500) {
  TestDatabase db;
  add_user(db, "USR-OWN", "Bu Pemilik", "pemilik1", test_hash("rahasia"), "pemilik");
  InProcessServer s(zv::config::bangun_rute(), db.pool());
  auto login = [&] {
    return zv::testing::http_json(s.port(), "POST", "/api/auth/login", credentials("pemilik1", "rahasia").dump());
  };
  auto supervisor = [&] {
    return zv::testing::http_json(s.port(), "POST", "/api/auth/supervisor-authorize",
                                  credentials("pemilik1", "rahasia").dump());
  };

  // With the history table gone the insert cannot succeed, but the user still gets a token.
  db.exec("DROP TABLE riwayat_login");
  auto ok = login();
  EXPECT_EQ(ok.status, 200) << ok.body;
  EXPECT_TRUE(json::parse(ok.body).contains("token"));

  // Renaming a column the user lookup depends on makes the query itself fail, which must be told
  // apart from an unknown user: 500 instead of 401.
  db.exec("ALTER TABLE pengguna RENAME COLUMN status_aktif TO aktif");
  auto failed = login();
  EXPECT_EQ(failed.status, 500);
  auto body = json::parse(failed.body);
  EXPECT_EQ(body["success"], false);
  EXPECT_TRUE(body["pesan"].get<std::string>().starts_with("Terjadi kesalahan server: ")) << failed.body;
  // Something must follow the prefix, so the answer carries the cause of the failure.
  EXPECT_GT(body["pesan"].get<std::string>().size(), std::string("Terjadi kesalahan server: ").size());

  // The same broken lookup, reported behind the supervisor route's own prefix.
  auto sup = supervisor();
  EXPECT_EQ(sup.status, 500);
  EXPECT_TRUE(json::parse(sup.body)["pesan"].get<std::string>().starts_with("Gagal memverifikasi supervisor: "))
      << sup.body;
}

// Without a signing key no token can be made: a failure of the server itself, answered
// 500 behind the login's prefix; the history row stays.
TEST_F(AuthRoutes, SigningFailureAnswers500) {
  const int before = history_count();
  // The key is shared by the whole process, so the change reaches the running server. It is put
  // back straight after the request, before any check, since later tests need it.
  zv::service::pasang_kunci_token("");
  auto r = login("pemilik1", "rahasia");
  zv::service::pasang_kunci_token(kKey);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, zv::testing::envelope("Terjadi kesalahan server: gagal menandatangani token"));
  // The extra row shows that login records the history before it signs the token.
  EXPECT_EQ(history_count(), before + 1);
  // A normal login confirms that the restored key works again.
  EXPECT_EQ(login("pemilik1", "rahasia").status, 200);
}

// GET/POST /api/pengaturan/pengguna and POST /api/pengaturan/pengguna/ubah-kata-sandi.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include "config/routes.hpp"
#include "service/auth_service.hpp"
#include "support/http_client.hpp"
#include "support/test_db.hpp"
#include "support_app/app_fixture.hpp"
#include "support_app/route_test.hpp"
#include "support_http/in_process_server.hpp"
#include "util/crypto.hpp"

namespace zv = zenvaro;
using nlohmann::json;
using zenvaro::testing::HeaderList;
using zenvaro::testing::HttpResponse;
using zenvaro::testing::InProcessServer;
using zenvaro::testing::TestDatabase;
using zenvaro::testing::add_user;
using zenvaro::testing::test_hash;

namespace {

// Both texts come with a 403: the first from the list and the creation, which need the owner role,
// the second from the password change, which others may use for their own account.
constexpr const char* kOwnerOnly = "Akses ditolak: hanya pemilik apotek";
constexpr const char* kOtherUser = "Akses ditolak: tidak dapat mengubah kata sandi pengguna lain";


// The arguments are the reverse of bearer(), which takes the role first. Both are strings, so a
// swap would compile.
HeaderList as(const std::string& sub, const std::string& peran) { return zv::testing::bearer(peran, sub); }
// Built on first use and kept until the program ends, so the reference stays valid as a default
// argument. Initialisation of a local static is thread-safe, which matters when several threads
// call create() at once.
const HeaderList& owner() {
  static const HeaderList h = as("USR-OWN", "pemilik");
  return h;
}


// Requests carry explicit headers instead of just a role, because the password rules compare the
// token's user id with the id in the body. Tests therefore need control over both. The stored hash
// is read straight from the table to check what a request really changed.
class PenggunaRoutes : public zv::testing::RouteTest {
 protected:
  // Runs before each test. The users are not inserted in the order of their full names, so the
  // list has to sort them. USR-OLD holds its password as clear text instead of a hash, and the
  // final 0 makes USR-OFF inactive.
  void SetUp() override {
    add_user(*db, "USR-OWN", "Bu Pemilik", "pemilik1", test_hash("rahasia"), "pemilik");
    add_user(*db, "USR-KSR", "Kasir Satu", "kasir1", test_hash("kasir123"), "kasir");
    add_user(*db, "USR-OLD", "Apoteker Lama", "lama1", "teks-lama", "apoteker");
    add_user(*db, "USR-OFF", "Zaenal Nonaktif", "nonaktif1", test_hash("rahasia"), "gudang", 0);
  }

  HttpResponse get(const HeaderList& h) {
    return zv::testing::http_request(port(), "GET", "/api/pengaturan/pengguna", "", h);
  }
  HttpResponse create(const json& body, const HeaderList& h = owner()) {
    return zv::testing::http_json(port(), "POST", "/api/pengaturan/pengguna", body.dump(), h);
  }
  HttpResponse change(const json& body, const HeaderList& h = owner()) {
    return zv::testing::http_json(port(), "POST", "/api/pengaturan/pengguna/ubah-kata-sandi", body.dump(), h);
  }
  // The id is spliced into the SQL, so it must hold no quote.
  std::string stored(const std::string& id) {
    return db->query_value("SELECT kata_sandi_hash FROM pengguna WHERE id_pengguna = '" + id + "'");
  }
  // Hashes are salted and cannot be compared with an expected string, so the check goes through
  // the service's own comparison.
  bool password_is(const std::string& id, const std::string& password) {
    return zv::service::cocokkan_kata_sandi(password, stored(id));
  }

};

// The defaults form a valid user apart from the name passed in, so a case breaks just the rules it
// means to break. The phone is optional and left out.
json new_user(const std::string& nama_pengguna, const std::string& kata_sandi = "sandi123",
              const std::string& peran = "kasir") {
  return json{{"nama_lengkap", "Pengguna Baru"},
              {"nama_pengguna", nama_pengguna},
              {"kata_sandi", kata_sandi},
              {"peran", peran}};
}

}  // namespace

TEST_F(PenggunaRoutes, ListIsOwnerOnlyOrderedByFullNameWithFourKeys) {
  auto r = get(owner());
  ASSERT_EQ(r.status, 200) << r.body;
  // The inactive USR-OFF is listed too, and the exact text proves that neither the password hash
  // nor the active flag is sent.
  EXPECT_EQ(r.body,
            R"({"data":[)"
            R"({"id_pengguna":"USR-OLD","nama_lengkap":"Apoteker Lama","nama_pengguna":"lama1","peran":"apoteker"},)"
            R"({"id_pengguna":"USR-OWN","nama_lengkap":"Bu Pemilik","nama_pengguna":"pemilik1","peran":"pemilik"},)"
            R"({"id_pengguna":"USR-KSR","nama_lengkap":"Kasir Satu","nama_pengguna":"kasir1","peran":"kasir"},)"
            R"({"id_pengguna":"USR-OFF","nama_lengkap":"Zaenal Nonaktif","nama_pengguna":"nonaktif1","peran":"gudang"})"
            R"(],"success":true})");

  // "Pemilik" and "pemilik " are refused, so the role is neither case-folded nor trimmed before it
  // is compared.
  for (const char* role : {"apoteker", "kasir", "gudang", "Pemilik", "pemilik "}) {
    auto denied = get(as("USR-X", role));
    EXPECT_EQ(denied.status, 403) << role;
    EXPECT_EQ(denied.body, envelope(kOwnerOnly)) << role;
  }
  EXPECT_EQ(get({}).status, 401);
}

TEST_F(PenggunaRoutes, ListOfEmptyTableNullNameAndDatabaseFailure) {
  db->exec(
      "ALTER TABLE pengguna MODIFY nama_lengkap VARCHAR(150) NULL; UPDATE pengguna SET nama_lengkap = NULL "
      "WHERE id_pengguna = 'USR-KSR'");
  auto r = get(owner());
  ASSERT_EQ(r.status, 200);
  // The NULL name is sent as an empty text, not as null. MySQL sorts NULL first in ascending
  // order, which puts this user at index 0.
  EXPECT_EQ(json::parse(r.body)["data"][0],
            (json{{"id_pengguna", "USR-KSR"}, {"nama_lengkap", ""}, {"nama_pengguna", "kasir1"}, {"peran", "kasir"}}));

  db->exec("DELETE FROM pengguna");
  // The owner's own row is gone as well and the list still answers, so the token alone is enough
  // here.
  EXPECT_EQ(get(owner()).body, R"({"data":[],"success":true})");

  db->exec("DROP TABLE pengguna");
  auto failed = get(owner());
  EXPECT_EQ(failed.status, 500);
  EXPECT_TRUE(json::parse(failed.body)["pesan"].get<std::string>().starts_with("Gagal memuat pengguna: "))
      << failed.body;
}

TEST_F(PenggunaRoutes, CreationRulesInTheirOrder) {
  constexpr const char* kBlank = "Nama lengkap, username, dan kata sandi wajib diisi";
  constexpr const char* kShort = "Kata sandi minimal 4 karakter";
  constexpr const char* kRole = "Peran tidak valid. Pilih: pemilik, apoteker, kasir, atau gudang";
  struct Case {
    const char* name;
    json body;
    const char* pesan;
  };
  // Takes the body by value, so the change lands on a copy and the result can be wrapped in
  // another call.
  auto with = [](json b, const char* key, json v) {
    b[key] = std::move(v);
    return b;
  };
  // The order is blank fields, password length, role, taken name. Several cases break two rules to
  // pin it: a blank name with password "ab" gets the blank text, and "abc" with role "admin" gets
  // the length text. Four blanks are long enough but still count as empty. The name of an inactive
  // user remains taken.
  const std::vector<Case> cases = {
      {"blank full name", with(new_user("baru1"), "nama_lengkap", " \t"), kBlank},
      {"blank user name", with(new_user("baru1"), "nama_pengguna", ""), kBlank},
      {"blank password", with(new_user("baru1"), "kata_sandi", "    "), kBlank},
      {"blank name before short password", with(new_user("", "ab"), "nama_lengkap", ""), kBlank},
      {"three bytes", new_user("baru1", "abc"), kShort},
      {"short password before bad role", new_user("baru1", "abc", "admin"), kShort},
      {"role with capital", new_user("baru1", "sandi123", "Kasir"), kRole},
      {"role with leading blank", new_user("baru1", "sandi123", " kasir"), kRole},
      {"finance role", new_user("baru1", "sandi123", "keuangan"), kRole},
      {"assistant role", new_user("baru1", "sandi123", "asisten_apoteker"), kRole},
      {"bad role before taken name", new_user("kasir1", "sandi123", "admin"), kRole},
      {"taken name", new_user("kasir1"), "Username 'kasir1' sudah digunakan oleh pengguna lain"},
      {"taken by an inactive user", new_user("nonaktif1"), "Username 'nonaktif1' sudah digunakan oleh pengguna lain"},
  };
  const std::string count_before = db->query_value("SELECT COUNT(*) FROM pengguna");
  for (const auto& c : cases) {
    auto r = create(c.body);
    EXPECT_EQ(r.status, 400) << c.name;
    EXPECT_EQ(r.body, envelope(c.pesan)) << c.name;
  }
  EXPECT_EQ(db->query_value("SELECT COUNT(*) FROM pengguna"), count_before);

  // Role rule before any rule of the body.
  auto denied = create(with(new_user(""), "peran", "x"), as("USR-KSR", "kasir"));
  EXPECT_EQ(denied.status, 403);
  EXPECT_EQ(denied.body, envelope(kOwnerOnly));
}

TEST_F(PenggunaRoutes, CreatedUserIsStoredAsSentAndCanLogIn) {
  struct Case {
    const char* name;
    json body;
    const char* telepon;  // nullptr: NULL
    std::string password;
  };
  json phone = new_user("telepon1", "sandi123", "apoteker");
  phone["nomor_telepon"] = "0812-3456";
  // An empty phone is stored as an empty text, whereas a null or absent one is stored as NULL.
  json empty_phone = new_user("telepon2", "sandi123", "gudang");
  empty_phone["nomor_telepon"] = "";
  json null_phone = new_user("telepon3", "sandi123", "pemilik");
  null_phone["nomor_telepon"] = nullptr;
  // "abc " reaches the minimum of 4 only with its trailing blank, so creation measures the
  // password untrimmed. The blanks around both names are kept as well.
  json spaced = new_user("  spasi", "abc ", "kasir");
  spaced["nama_lengkap"] = " Nama Berspasi ";
  // The last case has two characters of two bytes each and passes the minimum of 4, so the length
  // is counted in bytes.
  const std::vector<Case> cases = {
      {"phone", phone, "0812-3456", "sandi123"},
      {"empty phone", empty_phone, "", "sandi123"},
      {"null phone", null_phone, nullptr, "sandi123"},
      {"no phone, three letters and a blank, blanks kept", spaced, nullptr, "abc "},
      {"two 2-byte characters", new_user("utf8", "\xC3\xA9\xC3\xA9", "kasir"), nullptr, "\xC3\xA9\xC3\xA9"},
  };
  // "USR-" and eight upper-case hexadecimal digits, 12 characters in all.
  const std::regex id_shape("^USR-[0-9A-F]{8}$");
  for (const auto& c : cases) {
    auto r = create(c.body);
    ASSERT_EQ(r.status, 200) << c.name << ": " << r.body;
    auto body = json::parse(r.body);
    EXPECT_EQ(body.size(), 3u);
    EXPECT_EQ(body["success"], true);
    EXPECT_EQ(body["pesan"], "Pengguna baru berhasil ditambahkan");
    const std::string id = body["id_pengguna"];
    EXPECT_TRUE(std::regex_match(id, id_shape)) << id;

    const auto& b = c.body;
    // CONCAT_WS would skip a NULL phone, so IFNULL gives it a visible mark. An empty phone leaves
    // the text ending in "|1|". The 1 shows that a new user starts active.
    EXPECT_EQ(db->query_value("SELECT CONCAT_WS('|', nama_lengkap, nama_pengguna, peran, status_aktif, "
                              "IFNULL(nomor_telepon, '<null>')) FROM pengguna WHERE id_pengguna = '" +
                              id + "'"),
              b["nama_lengkap"].get<std::string>() + "|" + b["nama_pengguna"].get<std::string>() + "|" +
                  b["peran"].get<std::string>() + "|1|" + (c.telepon ? c.telepon : "<null>"))
        << c.name;
    const std::string h = stored(id);
    // The shape of a bcrypt string: version 2b, cost 12, 60 characters in all.
    EXPECT_TRUE(h.starts_with("$2b$12$") && h.size() == 60) << h;

    // Logging in proves that the name and password work exactly as sent, including the leading
    // blanks of "  spasi".
    auto login = zv::testing::http_json(port(), "POST", "/api/auth/login",
                                        json{{"username", b["nama_pengguna"]}, {"password", c.password}}.dump());
    EXPECT_EQ(login.status, 200) << c.name << ": " << login.body;
  }
  // The stored password keeps its trailing blank.
  auto trimmed = zv::testing::http_json(port(), "POST", "/api/auth/login",
                                        json{{"username", "  spasi"}, {"password", "abc"}}.dump());
  EXPECT_EQ(trimmed.status, 401);
}

TEST_F(PenggunaRoutes, SimultaneousCreationsOfOneNameStoreOneUser) {
  constexpr int kRequests = 4;
  std::vector<std::future<HttpResponse>> answers;
  // std::launch::async gives each request its own thread; the default policy could put a call off
  // until get() and so run them one after another. The lambdas capture by reference, which holds
  // because every future is collected before the test ends.
  for (int i = 0; i < kRequests; ++i)
    answers.push_back(std::async(std::launch::async, [&] { return create(new_user("kembar")); }));
  int created = 0;
  for (auto& a : answers) {
    auto r = a.get();
    if (r.status == 200) {
      ++created;
      continue;
    }
    // The losers must get an ordinary refusal, not a server error. Their text is not compared.
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(json::parse(r.body)["success"], false);
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(db->query_value("SELECT COUNT(*) FROM pengguna WHERE nama_pengguna = 'kembar'"), "1");
}

TEST_F(PenggunaRoutes, BodyIsReadBeforeTheGuard) {
  // The body lacks peran and no token is sent: 422 instead of 401 shows that the body is read
  // first.
  auto r = zv::testing::http_json(port(), "POST", "/api/pengaturan/pengguna",
                                  R"({"nama_lengkap":"A","nama_pengguna":"b","kata_sandi":"cccc"})");
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
}

TEST_F(PenggunaRoutes, OwnerSetsAnyPasswordWithoutTheOldOne) {
  // Each change sets a different password, so the check after it cannot pass on an earlier one.
  // USR-KSR comes twice, the second time with a wrong old password, which is ignored for the
  // owner.
  const std::vector<std::pair<const char*, json>> changes = {
      {"another user, no old password", {{"id_pengguna", "USR-KSR"}, {"kata_sandi_baru", "baru-1"}}},
      {"another user, wrong old password",
       {{"id_pengguna", "USR-KSR"}, {"kata_sandi_lama", "salah"}, {"kata_sandi_baru", "baru-2"}}},
      {"own account", {{"id_pengguna", "USR-OWN"}, {"kata_sandi_lama", nullptr}, {"kata_sandi_baru", "baru-3"}}},
      {"inactive user", {{"id_pengguna", "USR-OFF"}, {"kata_sandi_baru", "baru-4"}}},
  };
  for (const auto& [name, body] : changes) {
    auto r = change(body);
    EXPECT_EQ(r.status, 200) << name << ": " << r.body;
    EXPECT_EQ(r.body, envelope("Kata sandi berhasil diperbarui", true));
    EXPECT_TRUE(password_is(body["id_pengguna"], body["kata_sandi_baru"])) << name;
  }
  // The password from SetUp has stopped working, so the new one replaced it.
  EXPECT_FALSE(password_is("USR-KSR", "kasir123"));

  auto unknown = change({{"id_pengguna", "USR-TIDAKADA"}, {"kata_sandi_baru", "baru-5"}});
  EXPECT_EQ(unknown.status, 400);
  EXPECT_EQ(unknown.body, envelope("Pengguna tidak ditemukan"));
}

TEST_F(PenggunaRoutes, OthersChangeOnlyTheirOwnPasswordWithTheOldOne) {
  const HeaderList cashier = as("USR-KSR", "kasir");
  struct Case {
    const char* name;
    HeaderList auth;
    json body;
    int status;
    const char* pesan;
  };
  // The order is whose account it is, length of the new password, whether the user exists, old
  // password given, old password right. Here the new password is trimmed before it is measured:
  // "ab  " has four bytes but counts as two. The old one is trimmed only to see whether it is
  // blank; for the comparison it stays as sent, so "kasir123 " does not match.
  const std::vector<Case> cases = {
      {"other user's id",
       cashier,
       {{"id_pengguna", "USR-OWN"}, {"kata_sandi_lama", "kasir123"}, {"kata_sandi_baru", "x"}},
       403,
       kOtherUser},
      {"capitalised owner role is no owner",
       as("USR-CAP", "Pemilik"),
       {{"id_pengguna", "USR-KSR"}, {"kata_sandi_baru", "baru123"}},
       403,
       kOtherUser},
      {"short new password first",
       cashier,
       {{"id_pengguna", "USR-KSR"}, {"kata_sandi_baru", "ab  "}},
       400,
       "Kata sandi baru minimal 4 karakter"},
      {"short new password before unknown user",
       as("USR-NONE", "kasir"),
       {{"id_pengguna", "USR-NONE"}, {"kata_sandi_baru", " ab "}},
       400,
       "Kata sandi baru minimal 4 karakter"},
      {"unknown own id",
       as("USR-NONE", "kasir"),
       {{"id_pengguna", "USR-NONE"}, {"kata_sandi_baru", "baru123"}},
       400,
       "Pengguna tidak ditemukan"},
      {"old password absent",
       cashier,
       {{"id_pengguna", "USR-KSR"}, {"kata_sandi_baru", "baru123"}},
       400,
       "Kata sandi lama wajib diisi"},
      {"old password null",
       cashier,
       {{"id_pengguna", "USR-KSR"}, {"kata_sandi_lama", nullptr}, {"kata_sandi_baru", "baru123"}},
       400,
       "Kata sandi lama wajib diisi"},
      {"old password blank",
       cashier,
       {{"id_pengguna", "USR-KSR"}, {"kata_sandi_lama", " \t "}, {"kata_sandi_baru", "baru123"}},
       400,
       "Kata sandi lama wajib diisi"},
      {"old password wrong",
       cashier,
       {{"id_pengguna", "USR-KSR"}, {"kata_sandi_lama", "kasir124"}, {"kata_sandi_baru", "baru123"}},
       400,
       "Kata sandi lama tidak cocok"},
      {"old password with trailing blank",
       cashier,
       {{"id_pengguna", "USR-KSR"}, {"kata_sandi_lama", "kasir123 "}, {"kata_sandi_baru", "baru123"}},
       400,
       "Kata sandi lama tidak cocok"},
  };
  for (const auto& c : cases) {
    auto r = change(c.body, c.auth);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.body, envelope(c.pesan)) << c.name;
  }
  // None of the refused changes touched the cashier's or the owner's password.
  EXPECT_TRUE(password_is("USR-KSR", "kasir123"));
  EXPECT_TRUE(password_is("USR-OWN", "rahasia"));

  // The trimmed new password is what is stored.
  auto ok =
      change({{"id_pengguna", "USR-KSR"}, {"kata_sandi_lama", "kasir123"}, {"kata_sandi_baru", "  abcd \n"}}, cashier);
  EXPECT_EQ(ok.status, 200) << ok.body;
  EXPECT_TRUE(password_is("USR-KSR", "abcd"));
  // The text as typed no longer matches, so whoever sends blanks around a new password has to log
  // in without them.
  EXPECT_FALSE(password_is("USR-KSR", "  abcd \n"));
  EXPECT_TRUE(stored("USR-KSR").starts_with("$2b$12$"));
}

TEST_F(PenggunaRoutes, LegacyClearTextPasswordIsReplacedByAHash) {
  // The caller is not the owner, so the old password has to match, here against the clear text
  // that SetUp stored. The change then writes a bcrypt hash in its place.
  auto r = change({{"id_pengguna", "USR-OLD"}, {"kata_sandi_lama", "teks-lama"}, {"kata_sandi_baru", "baru-aman"}},
                  as("USR-OLD", "apoteker"));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_TRUE(stored("USR-OLD").starts_with("$2b$12$"));
  EXPECT_TRUE(password_is("USR-OLD", "baru-aman"));
}

// Login tokens, the password rule, the session guard and the role gate.
#include <gtest/gtest.h>

#include "support_app/app_fixture.hpp"
#include <nlohmann/json.hpp>

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/fields.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/routes.hpp"
#include "model/peran.hpp"
#include "presentation/auth_handler.hpp"
#include "service/auth_service.hpp"
#include "support/http_client.hpp"
#include "support/test_db.hpp"
#include "support_http/in_process_server.hpp"
#include "util/crypto.hpp"

namespace zv = zenvaro;
namespace crypto = zenvaro::crypto;
namespace service = zenvaro::service;
namespace peran = zenvaro::model::peran;
using zenvaro::testing::HttpConnection;
using zenvaro::testing::InProcessServer;
using zenvaro::testing::TestDatabase;
namespace bhttp = boost::beast::http;

namespace {

// Default key of sign() and the key handed to the SigningKey environment, so tokens built by hand
// here and tokens issued by the service verify under the same key. A test that installs another
// key has to put this one back.
constexpr const char* kKey = "kunci-uji-token-apotek";
// Fixed time passed to verifikasi_token, which keeps the expiry cases independent of the real
// clock. Several claim literals below spell 1700000000 out by hand, so a change here must be made
// there too.
constexpr std::uint64_t kNow = 1'700'000'000;
// Compared byte for byte with the decoded first part of an issued token, so the key order and the
// lack of blanks matter.
constexpr const char* kHeader = R"({"typ":"JWT","alg":"HS256"})";

// Runs during static initialisation, before the tests start. googletest takes ownership of the
// environment object, so nothing here deletes it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new zv::testing::SigningKey(kKey));

std::string b64(std::string_view s) {
  return crypto::base64url_encode(s);
}

// Builds a token without the service, so a test can sign headers and claims that terbitkan_token
// would not write. The signature covers the encoded text "header.claims", not the raw JSON, and
// neither argument is checked.
std::string sign(std::string_view header, std::string_view claims, std::string_view key = kKey) {
  std::string input = b64(header) + "." + b64(claims);
  return input + "." + b64(crypto::hmac_sha256(key, input));
}

// The expiry is appended as bare digits, so it is a JSON integer up to the largest 64-bit value.
// The fixed USR-1 and kasir are what the table test expects back from every accepted row.
std::string claims_with_exp(std::uint64_t exp) {
  return R"({"sub":"USR-1","nama":"Ani","peran":"kasir","exp":)" + std::to_string(exp) + "}";
}

// Keeps empty parts and returns at least one element: "a.b" gives two parts, "a..b" gives three
// with an empty middle, and a text without a dot comes back whole.
std::vector<std::string> split(const std::string& token) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    auto dot = token.find('.', start);
    // After the last dot the search yields npos. The length npos - start is then far too large,
    // and substr cuts it at the end of the text, which gives the final part.
    parts.push_back(token.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Issues a token through the service, with the key installed at that moment and an expiry taken
// from the real clock. It therefore suits checks that pass no time of their own.
std::string valid_token(std::string_view role = "pemilik") {
  auto t = service::terbitkan_token("USR-1", "Ani", role);
  // The streamed message is evaluated only when the check fails, so error() is not read on a
  // successful result.
  EXPECT_TRUE(t) << t.error();
  return t.value_or("");
}

}  // namespace

TEST(TerbitkanToken, WritesHeaderAndClaimsInOrderWithEscapingAndOneDayExpiry) {
  // The two readings bracket the call, since the second may change while the token is being made.
  // With readings of 100 and 101, an expiry from 86500 to 86501 is accepted.
  const std::uint64_t before = service::detik_sekarang();
  // The name mixes a quote, a backslash and a newline, which JSON must escape, with a two-byte
  // UTF-8 letter that is expected to pass through as raw bytes.
  auto token = service::terbitkan_token("USR-1", "Ani \"Apt\" \\ \xC3\xA9\n", "pemilik");
  const std::uint64_t after = service::detik_sekarang();
  ASSERT_TRUE(token) << token.error();
  EXPECT_EQ(token->find('='), std::string::npos);

  auto parts = split(*token);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(crypto::base64url_decode(parts[0]).value_or("?"), kHeader);
  const std::string claims = crypto::base64url_decode(parts[1]).value_or("?");
  // Pieced together from three literals because a raw string would not interpret the \x escapes.
  // In the last piece, \n stands for a backslash and the letter n, the escaped form expected in
  // the claims.
  const std::string prefix = R"({"sub":"USR-1","nama":"Ani \"Apt\" \\ )"
                             "\xC3\xA9"
                             R"(\n","peran":"pemilik","exp":)";
  // Both checks are fatal because the cut below relies on them: the expiry is whatever lies
  // between this prefix and the closing brace.
  ASSERT_TRUE(claims.starts_with(prefix)) << claims;
  ASSERT_TRUE(claims.ends_with("}"));
  // The length drops the prefix and one more character for the brace, so just the digits reach
  // stoull.
  const std::uint64_t exp = std::stoull(claims.substr(prefix.size(), claims.size() - prefix.size() - 1));
  EXPECT_GE(exp, before + 86'400);
  EXPECT_LE(exp, after + 86'400);
  // The signature is computed again over the first two parts exactly as they stand in the token,
  // not over JSON that was decoded and encoded anew.
  EXPECT_EQ(parts[2], b64(crypto::hmac_sha256(kKey, parts[0] + "." + parts[1])));

  // Reading the token back shows that the escapes are undone: the name returns with its real
  // quote, backslash and newline.
  auto back = service::verifikasi_token(*token);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->sub, "USR-1");
  EXPECT_EQ(back->nama, "Ani \"Apt\" \\ \xC3\xA9\n");
  EXPECT_EQ(back->peran, "pemilik");
  EXPECT_EQ(back->exp, exp);
}

// The installed key is state shared by the whole program. One token is signed under each of two
// keys, and each must verify only while its own key is installed.
TEST(TerbitkanToken, KeyIsTheOneGivenLast) {
  const std::string token = valid_token();
  service::pasang_kunci_token("kunci-lain");
  EXPECT_FALSE(service::verifikasi_token(token));
  const std::string other = valid_token();
  EXPECT_TRUE(service::verifikasi_token(other));
  service::pasang_kunci_token("");
  EXPECT_FALSE(service::verifikasi_token(other)) << "no key, no valid token";
  EXPECT_FALSE(service::terbitkan_token("USR-1", "Ani", "kasir")) << "no key, nothing signed";
  // The key outlives this test, so it must be restored here or later tests that verify tokens
  // signed with kKey would fail. The first token is valid again, while the one signed with
  // "kunci-lain" is refused.
  service::pasang_kunci_token(kKey);
  EXPECT_TRUE(service::verifikasi_token(token));
  EXPECT_FALSE(service::verifikasi_token(other));
}

// One row of the table below. Each row is signed with the right key, so a refusal comes from the
// content of the header or claims and not from the signature.
struct ClaimsCase {
  const char* name;
  std::string header;
  std::string claims;
  bool accepted;
};

TEST(VerifikasiToken, HeaderAndClaimsRules) {
  // The rows fix a leeway of 60 seconds after expiry: kNow - 60 passes and kNow - 61 does not. The
  // largest 64-bit expiry guards the arithmetic, because adding 60 to it would wrap round to 59
  // and look long expired. Repeating sub, nama, peran, exp, nbf, iss or aud is refused, while a
  // repeated unknown claim passes. An aud holding a string or a list of strings is refused, a
  // number or null is not, and a future nbf does not matter.
  const std::vector<ClaimsCase> cases = {
      {"canonical", kHeader, claims_with_exp(kNow), true},
      {"exactly 60 s past expiry", kHeader, claims_with_exp(kNow - 60), true},
      {"61 s past expiry", kHeader, claims_with_exp(kNow - 61), false},
      {"exp zero", kHeader, claims_with_exp(0), false},
      {"largest u64 exp", kHeader, claims_with_exp(18446744073709551615ull), true},
      {"header without typ", R"({"alg":"HS256"})", claims_with_exp(kNow), true},
      {"header with other keys", R"({"alg":"HS256","typ":"JWT","kid":"x"})", claims_with_exp(kNow), true},
      {"HS512", R"({"typ":"JWT","alg":"HS512"})", claims_with_exp(kNow), false},
      {"none", R"({"typ":"JWT","alg":"none"})", claims_with_exp(kNow), false},
      {"lower-case alg", R"({"typ":"JWT","alg":"hs256"})", claims_with_exp(kNow), false},
      {"header without alg", R"({"typ":"JWT"})", claims_with_exp(kNow), false},
      {"header not an object", R"(["HS256"])", claims_with_exp(kNow), false},
      {"missing nama", kHeader, R"({"sub":"USR-1","peran":"kasir","exp":1700000000})", false},
      {"missing exp", kHeader, R"({"sub":"USR-1","nama":"Ani","peran":"kasir"})", false},
      {"sub a number", kHeader, R"({"sub":1,"nama":"Ani","peran":"kasir","exp":1700000000})", false},
      {"exp a string", kHeader, R"({"sub":"USR-1","nama":"Ani","peran":"kasir","exp":"1700000000"})", false},
      {"exp a fraction", kHeader, R"({"sub":"USR-1","nama":"Ani","peran":"kasir","exp":1700000000.5})", false},
      {"exp with exponent", kHeader, R"({"sub":"USR-1","nama":"Ani","peran":"kasir","exp":17e8})", false},
      {"exp negative", kHeader, R"({"sub":"USR-1","nama":"Ani","peran":"kasir","exp":-1})", false},
      {"exp beyond 64 bits", kHeader, R"({"sub":"USR-1","nama":"Ani","peran":"kasir","exp":18446744073709551616})",
       false},
      {"duplicate sub", kHeader, R"({"sub":"USR-1","sub":"USR-2","nama":"Ani","peran":"kasir","exp":1700000000})",
       false},
      {"duplicate nama", kHeader, R"({"sub":"USR-1","nama":"Ani","nama":"B","peran":"kasir","exp":1700000000})", false},
      {"duplicate peran", kHeader, R"({"sub":"USR-1","nama":"Ani","peran":"kasir","peran":"pemilik","exp":1700000000})",
       false},
      {"duplicate exp", kHeader, R"({"sub":"USR-1","nama":"Ani","peran":"kasir","exp":1700000000,"exp":1})", false},
      {"duplicate nbf", kHeader, R"({"sub":"USR-1","nama":"Ani","peran":"kasir","exp":1700000000,"nbf":1,"nbf":2})",
       false},
      {"duplicate iss", kHeader, R"({"sub":"USR-1","nama":"Ani","peran":"kasir","exp":1700000000,"iss":"a","iss":"a"})",
       false},
      {"duplicate aud", kHeader, R"({"sub":"USR-1","nama":"Ani","peran":"kasir","exp":1700000000,"aud":1,"aud":2})",
       false},
      {"duplicate unknown claim", kHeader,
       R"({"sub":"USR-1","nama":"Ani","peran":"kasir","exp":1700000000,"x":1,"x":2})", true},
      {"aud a string", kHeader, R"({"sub":"USR-1","nama":"Ani","peran":"kasir","exp":1700000000,"aud":"pos"})", false},
      {"aud a list of strings", kHeader,
       R"({"sub":"USR-1","nama":"Ani","peran":"kasir","exp":1700000000,"aud":["pos","web"]})", false},
      {"aud a number", kHeader, R"({"sub":"USR-1","nama":"Ani","peran":"kasir","exp":1700000000,"aud":5})", true},
      {"aud null", kHeader, R"({"sub":"USR-1","nama":"Ani","peran":"kasir","exp":1700000000,"aud":null})", true},
      {"extra claims, future nbf, iss", kHeader,
       R"({"sub":"USR-1","nama":"Ani","peran":"kasir","exp":1700000000,"nbf":1800000000,"iss":"x","iat":1,"z":{}})",
       true},
      {"claims as an array", kHeader, R"(["USR-1","Ani","kasir",1700000000])", false},
      {"claims followed by bytes", kHeader, claims_with_exp(kNow) + "x", false},
  };
  for (const auto& c : cases) {
    auto r = service::verifikasi_token(sign(c.header, c.claims), kNow);
    EXPECT_EQ(r.has_value(), c.accepted) << c.name;
    // The claims are read only on success. Accepted rows must carry USR-1 and kasir, so a new
    // accepted row with another identity would fail here.
    if (r) {
      EXPECT_EQ(r->sub, "USR-1") << c.name;
      EXPECT_EQ(r->peran, "kasir") << c.name;
    }
  }
}

TEST(VerifikasiToken, FormAndSignatureRules) {
  const std::string good = sign(kHeader, claims_with_exp(kNow));
  // The unspoiled token has to pass first. Otherwise the refusals below would prove nothing, since
  // each of them is meant to come from one change to this token.
  ASSERT_TRUE(service::verifikasi_token(good, kNow));
  auto parts = split(good);
  ASSERT_EQ(parts.size(), 3u);

  // The last signature character carries two unused bits; setting one keeps the
  // decoded bytes but is not the canonical text.
  std::string sig = parts[2];
  // The position of a character in this string is its six-bit value, with the two URL-safe
  // characters at 62 and 63. The order must not change.
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  const auto index = kAlphabet.find(sig.back());
  // A SHA-256 digest has 256 bits and 43 characters carry 258, so the two lowest bits of the last
  // one are zero and its position is a multiple of 4. A character outside the alphabet fails as
  // well, since npos leaves a remainder of 3.
  ASSERT_EQ(index % 4, 0u);
  // Adds one to the six-bit value, which sets the lowest spare bit: 'A' becomes 'B'. The highest
  // multiple of 4 is 60, so the index stays inside the alphabet.
  sig.back() = kAlphabet[index + 1];

  const std::vector<std::pair<const char*, std::string>> refused = {
      {"empty", ""},
      {"one part", parts[0]},
      {"two parts", parts[0] + "." + parts[1]},
      {"non-canonical signature", parts[0] + "." + parts[1] + "." + sig},
      {"padded signature", good + "="},
      {"signature of another key", sign(kHeader, claims_with_exp(kNow), "kunci-lain")},
      {"claims swapped after signing", parts[0] + "." + b64(claims_with_exp(kNow + 1)) + "." + parts[2]},
      {"padded header", b64(kHeader) + "=." + parts[1] + "." + parts[2]},
      {"leading blank", " " + good},
      {"four parts", "x." + good},
  };
  for (const auto& [name, token] : refused) EXPECT_FALSE(service::verifikasi_token(token, kNow)) << name;
}

// One stored value and one typed password. What the stored text looks like decides whether it is
// checked as a hash or compared as clear text.
struct PasswordCase {
  const char* name;
  std::string password;
  std::string stored;
  bool match;
};

TEST(CocokkanKataSandi, BcryptVersionsAndLegacyClearText) {
  // 4 is the lowest cost bcrypt allows, which keeps the hashing in this test quick.
  auto hash = crypto::bcrypt_hash("rahasia", 4);
  ASSERT_TRUE(hash) << hash.error();
  const std::string b = *hash;
  // Four characters hold the version prefix, so cutting them off keeps the cost, salt and digest.
  // The three stored forms differ only in the version letter and must all accept the same
  // password.
  const std::string a = "$2a$" + b.substr(4);
  const std::string y = "$2y$" + b.substr(4);
  // A stored value starting with "$2" is not compared as clear text: "$2x$04$abc", "$2" and a
  // truncated hash are refused even when the typed text is identical. "$1$abc" has no such prefix
  // and matches as plain text, where case and trailing blanks count.
  const std::vector<PasswordCase> cases = {
      {"$2b$ right", "rahasia", b, true},
      {"$2a$ right", "rahasia", a, true},
      {"$2y$ right", "rahasia", y, true},
      {"$2b$ wrong case", "Rahasia", b, false},
      {"$2b$ trailing blank", "rahasia ", b, false},
      {"hash text itself", b, b, false},
      {"unknown bcrypt version", "$2x$04$abc", "$2x$04$abc", false},
      {"bare $2", "$2", "$2", false},
      {"truncated hash", b.substr(0, 30), b.substr(0, 30), false},
      {"legacy clear text", "rahasia", "rahasia", true},
      {"legacy trailing blank", "rahasia ", "rahasia", false},
      {"legacy case", "RAHASIA", "rahasia", false},
      {"legacy one byte", "x", "x", true},
      {"legacy prefix only", "rahas", "rahasia", false},
      {"legacy $1 value", "$1$abc", "$1$abc", true},
  };
  for (const auto& c : cases) EXPECT_EQ(service::cocokkan_kata_sandi(c.password, c.stored), c.match) << c.name;
}

// The guard on header maps built directly. Beast drops blanks at both ends of a
// field value, so "Bearer " alone arrives as "Bearer".
TEST(CekSesiLogin, AuthorizationHeaderForms) {
  // cek_sesi_login is given no time, so the token must be valid by the real clock. That is why it
  // comes from the service and not from sign() with kNow.
  const std::string token = valid_token("kasir");
  constexpr const char* kMissing = "Sesi login tidak ditemukan. Silakan login terlebih dahulu.";
  constexpr const char* kInvalid = "Sesi login telah kedaluwarsa atau tidak sah.";
  struct Case {
    const char* name;
    std::vector<std::string> values;  // authorization headers in order
    const char* pesan;                // nullptr: admitted
  };
  // The prefix is exactly "Bearer" and one blank; another case, a second blank or a tab leads to
  // the invalid-session message. A bare token is admitted. A byte outside printable ASCII counts
  // as a missing header, even behind a good token. When the header is repeated, the first one
  // decides in both directions.
  const std::vector<Case> cases = {
      {"absent", {}, kMissing},
      {"empty", {""}, kMissing},
      {"Bearer without blank", {"Bearer"}, kInvalid},
      {"prefixed token", {"Bearer " + token}, nullptr},
      {"bare token", {token}, nullptr},
      {"lower-case prefix", {"bearer " + token}, kInvalid},
      {"two blanks", {"Bearer  " + token}, kInvalid},
      {"UTF-8 byte", {"Bearer " + token + "\xC3\xA9"}, kMissing},
      {"DEL byte", {"Bearer " + token + "\x7F"}, kMissing},
      {"tab instead of blank", {"Bearer\t" + token}, kInvalid},
      {"garbage", {"Bearer abc.def.ghi"}, kInvalid},
      {"valid first, garbage second", {"Bearer " + token, "Bearer x"}, nullptr},
      {"garbage first, valid second", {"Bearer x", "Bearer " + token}, kInvalid},
  };
  for (const auto& c : cases) {
    bhttp::fields fields;
    // insert adds another field of the same name where set would replace it, so repeated headers
    // stay in the order of the row.
    for (const auto& v : c.values) fields.insert(bhttp::field::authorization, v);
    auto r = zv::presentation::cek_sesi_login(fields);
    if (c.pesan == nullptr) {
      ASSERT_TRUE(r) << c.name;
      EXPECT_EQ(r->peran, "kasir") << c.name;
      EXPECT_EQ(r->sub, "USR-1") << c.name;
      continue;
    }
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().result_int(), 401u) << c.name;
    // nlohmann::json keeps object keys sorted, so dump() puts pesan before success, and the body
    // is compared as exact text.
    EXPECT_EQ(r.error().body(), nlohmann::json({{"pesan", c.pesan}, {"success", false}}).dump()) << c.name;
  }
}

// cek_peran returns nothing when the role is admitted and a ready refusal otherwise, so
// has_value() means the opposite of admitted.
TEST(CekPeran, ExactByteMatchAgainstRouteLists) {
  struct Case {
    const char* role;
    // A view that owns nothing: the role list it points to must outlive the row.
    std::span<const std::string_view> list;
    bool admitted;
  };
  const std::vector<Case> cases = {
      {"pemilik", peran::kHanyaPemilik, true},          {"pemilik", peran::kPemilikApotekerGudangKasir, true},
      {"pemilik", peran::kPemilikAdminKeuangan, true},  {"pemilik", peran::kImport, true},
      {"apoteker", peran::kHanyaPemilik, false},        {"apoteker", peran::kPemilikApoteker, true},
      {"kasir", peran::kPemilikApoteker, false},        {"kasir", peran::kPemilikApotekerGudangKasir, true},
      {"gudang", peran::kPemilikApotekerGudang, true},  {"gudang", peran::kPemilikApoteker, false},
      {"keuangan", peran::kPemilikAdminKeuangan, true}, {"keuangan", peran::kImport, false},
      {"asisten_apoteker", peran::kImport, true},       {"admin", peran::kImport, true},
      {"Pemilik", peran::kHanyaPemilik, false},         {" pemilik", peran::kHanyaPemilik, false},
      {"pemilik ", peran::kHanyaPemilik, false},        {"", peran::kHanyaPemilik, false},
  };
  for (const auto& c : cases) {
    // The claims are built directly, without a token, so roles can be tried that differ from a
    // listed one by a capital letter or a blank.
    auto r = zv::presentation::cek_peran(zv::model::Claims{"USR-1", "Ani", c.role, kNow}, c.list);
    EXPECT_EQ(!r.has_value(), c.admitted) << '"' << c.role << '"';
    if (r) {
      EXPECT_EQ(r->result_int(), 403u);
      // The role goes into the message exactly as given, blanks included, so the expected body is
      // assembled around the same text.
      EXPECT_EQ(r->body(), std::string(R"({"pesan":"Akses ditolak: Peran ')") + c.role +
                               R"(' tidak memiliki izin untuk modul ini demi keamanan apotek.","success":false})");
    }
  }
}

// The guard and the gate as a protected route meets them over HTTP.
class GuardOverHttp : public ::testing::Test {
 protected:
  // Runs once for the whole suite. The database comes first because the server is given its pool.
  static void SetUpTestSuite() {
    db = new TestDatabase;
    server = new InProcessServer(zv::config::bangun_rute(), db->pool());
  }
  // The server goes first, as it still uses the pool that belongs to the database.
  static void TearDownTestSuite() {
    delete server;
    delete db;
  }
  // Sends the request as raw text so the header lines arrive exactly as written. Each line in
  // auth_lines must end in CRLF, because the CRLF added here closes the header block.
  static zv::testing::HttpResponse get(const std::string& auth_lines) {
    HttpConnection c(server->port());
    return c.raw("GET /api/pengaturan/hak-akses HTTP/1.1\r\nHost: x\r\n" + auth_lines + "\r\n");
  }
  // Static because googletest makes a new fixture object for each test, while the server and
  // database are shared by the suite.
  static inline TestDatabase* db = nullptr;
  static inline InProcessServer* server = nullptr;
};

TEST_F(GuardOverHttp, HeaderFormsReachTheGuardAsSent) {
  const std::string owner = valid_token("pemilik");
  struct Case {
    const char* name;
    std::string lines;
    int status;
    const char* pesan;  // nullptr for the 200 answer
  };
  // The kasir row carries a valid token, so it passes the guard and is stopped at the role gate:
  // 403 and not 401. Header names are not case-sensitive in HTTP, so the lower-case name is found.
  const std::vector<Case> cases = {
      {"absent", "", 401, "Sesi login tidak ditemukan. Silakan login terlebih dahulu."},
      {"empty", "Authorization: \r\n", 401, "Sesi login tidak ditemukan. Silakan login terlebih dahulu."},
      {"prefixed", "Authorization: Bearer " + owner + "\r\n", 200, nullptr},
      {"bare, lower-case header name", "authorization: " + owner + "\r\n", 200, nullptr},
      {"UTF-8 byte", "Authorization: Bearer " + owner + "\xC3\xA9\r\n", 401,
       "Sesi login tidak ditemukan. Silakan login terlebih dahulu."},
      {"tab inside", "Authorization: Bearer\t" + owner + "\r\n", 401, "Sesi login telah kedaluwarsa atau tidak sah."},
      {"two headers, valid first", "Authorization: Bearer " + owner + "\r\nAuthorization: Bearer x\r\n", 200, nullptr},
      {"role outside the list", "Authorization: Bearer " + valid_token("kasir") + "\r\n", 403,
       "Akses ditolak: Peran 'kasir' tidak memiliki izin untuk modul ini demi keamanan apotek."},
  };
  for (const auto& c : cases) {
    auto r = get(c.lines);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    // With the last argument false, a body that is not JSON yields a discarded value instead of an
    // exception at this point.
    auto body = nlohmann::json::parse(r.body, nullptr, false);
    if (c.pesan) {
      EXPECT_EQ(r.body, nlohmann::json({{"pesan", c.pesan}, {"success", false}}).dump()) << c.name;
    } else {
      EXPECT_EQ(body.value("success", false), true) << c.name;
    }
  }
}

// Refusals of the request layer through the real HTTP server: content type, body,
// path parameters, query strings, multipart.
#include <gtest/gtest.h>

#include <atomic>

#include "support_http/json_pohon.hpp"
#include "http/extract.hpp"
#include "model/halaman.hpp"
#include "support/http_client.hpp"
#include "support_http/in_process_server.hpp"

namespace {

using namespace zenvaro;
using zenvaro::testing::http_json;
using zenvaro::testing::http_request;
using zenvaro::testing::InProcessServer;

// Sends requests to small echo handlers on an in-process server to pin what each kind of handler
// parameter accepts and how it refuses the rest. test_router() binds the handlers to paths, and
// the Extract fixture serves that table for the length of one test. Parameters are extracted
// first; a refusal there is answered in plain text and the handler never runs. Otherwise the
// handler returns the extracted values as JSON for the test to compare. Message texts are checked
// as well as statuses, so rewording one breaks a test. g_calls outlives a single test and must be
// zeroed before it is compared.
struct LoginRequest {
  std::string username;
  std::string password;
};
// Field order matters as well as the names: a JSON array is read by position, so ["a","b"] gives
// username "a" and password "b". Swapping the fields would swap the two values without any
// refusal.
ZV_DESCRIBE_STRUCT(LoginRequest, username, password)

struct UpdateMasterSatuanRequest {
  std::string nama_satuan;
  // Optional fields may be left out of the body: {"nama_satuan":"Box"} alone passes extraction.
  std::optional<std::string> keterangan;
  std::optional<bool> status_aktif;
};
ZV_DESCRIBE_STRUCT(UpdateMasterSatuanRequest, nama_satuan, keterangan, status_aktif)

struct AktifSajaQuery {
  std::optional<bool> aktif_saja;
};
ZV_DESCRIBE_STRUCT(AktifSajaQuery, aktif_saja)

struct TahunQuery {
  // Not optional, so a query string without it is refused with "missing field `tahun`", whereas
  // aktif_saja above may be absent.
  std::int32_t tahun;
};
ZV_DESCRIBE_STRUCT(TahunQuery, tahun)

std::atomic<int> g_calls{0};

// A protected handler: the token check runs only after extraction.
http::Response login(http::Json<LoginRequest> b) {
  ++g_calls;
  // The tests expect keys in alphabetical order, not the order given here: "password" comes out
  // before "username".
  return zenvaro::testing::json_pohon(http::Status::ok, {{"username", b.value.username}, {"password", b.value.password}});
}
// With no target struct, only the JSON syntax and the nesting depth can refuse a body here, which
// is what the depth test needs.
http::Response verify(http::AnyJson b) { return zenvaro::testing::json_pohon(http::Status::ok, {{"body", b.value}}); }
http::Response z_report(db::Pool, http::Path<std::int64_t> id) { return zenvaro::testing::json_pohon(http::Status::ok, {{"id", id.value}}); }
http::Response nota(http::Path<std::string> n) { return zenvaro::testing::json_pohon(http::Status::ok, {{"nota", n.value}}); }
// The two values are taken by position in the route: the first parameter stays text, the second
// must fit 32 bits. An error names the zero-based position, so a bad batch number is reported "at
// index 1".
http::Response batch_detail(http::Path2<std::string, std::int32_t> p) {
  return zenvaro::testing::json_pohon(http::Status::ok, {{"id_obat", p.first}, {"id_batch", p.second}});
}
// The body parameter has no name because its value is not used, yet it is still extracted, so a
// malformed body is refused before this function is entered.
http::Response master_satuan(http::Path<std::int32_t> id, http::Headers h, http::Json<UpdateMasterSatuanRequest>) {
  // Counted before the token check, so that a 401 still shows the handler was reached; a refusal
  // during extraction leaves the count alone.
  ++g_calls;
  // Only the presence of the header is looked at, not its value, so a test can send any text as
  // its token.
  if ((*h).find(boost::beast::http::field::authorization) == (*h).end())
    return http::gagal(http::Status::unauthorized, "Sesi login tidak ditemukan. Silakan login terlebih dahulu.");
  return zenvaro::testing::json_pohon(http::Status::ok, {{"id", id.value}});
}
http::Response riwayat(http::Query<model::HalamanQuery> q) {
  // The defaults 0 and 50 are filled in by this handler, not by the query reader. The two "given"
  // flags keep an absent value apart from one sent equal to its default. Nothing is clamped:
  // limit=-5 comes back as -5.
  const auto& v = q.value;
  return zenvaro::testing::json_pohon(http::Status::ok, {{"offset", v.offset.value_or(0)}, {"limit", v.limit.value_or(50)},
                                       {"offset_given", v.offset.has_value()}, {"limit_given", v.limit.has_value()}});
}
http::Response metode(http::Query<AktifSajaQuery> q) {
  return zenvaro::testing::json_pohon(http::Status::ok, {{"aktif_saja", q.value.aktif_saja.value_or(false)}});
}
http::Response saldo_awal(http::Query<TahunQuery> q) { return zenvaro::testing::json_pohon(http::Status::ok, {{"tahun", q.value.tahun}}); }
// Checks its caller before it reads anything of the body.
http::Response restore_upload(http::Headers h, http::Multipart m) {
  if ((*h).find(boost::beast::http::field::authorization) == (*h).end())
    return http::gagal(http::Status::unauthorized, "Sesi login tidak ditemukan. Silakan login terlebih dahulu.");
  std::string body;
  // The body is pulled in here and not during extraction, so a failed read, such as one past the
  // size limit, becomes this handler's own 400 in JSON form.
  if (auto r = m.body.read_all(body); !r) return http::gagal(http::Status::bad_request, r.error());
  // The headers stay readable after the body has been read.
  if ((*h).find(boost::beast::http::field::authorization) == (*h).end()) return http::empty(http::Status::internal_server_error);
  return zenvaro::testing::json_pohon(http::Status::ok, {{"boundary", m.boundary}, {"size", body.size()}});
}

http::Router test_router() {
  using http::make_handler;
  http::Router r;
  r.route("/api/auth/login").post(make_handler(&login));
  r.route("/api/auth/verify").post(make_handler(&verify));
  r.route("/api/pos/shift/:id/z-report").get(make_handler(&z_report));
  r.route("/api/pos/nota/:nomor_nota").get(make_handler(&nota));
  // The parameter names written in a route show up in refusals: a value that is not UTF-8 is
  // reported as "Invalid UTF-8 in `id_obat`". Renaming one changes that text.
  r.route("/api/inventori/batch-detail/:id_obat/:id_batch").get(make_handler(&batch_detail));
  r.route("/api/inventori/master-satuan/:id").put(make_handler(&master_satuan));
  r.route("/api/pos/riwayat").get(make_handler(&riwayat));
  r.route("/api/keuangan/metode-pembayaran").get(make_handler(&metode));
  r.route("/api/keuangan/saldo-awal").get(make_handler(&saldo_awal));
  r.route("/api/pengaturan/database/restore-upload").post(make_handler(&restore_upload));
  return r;
}

class Extract : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so each test gets its own server and
  // ends it when the fixture is destroyed.
  InProcessServer server{test_router()};
  std::uint16_t port() const { return server.port(); }
};

TEST_F(Extract, ContentType) {
  const std::string body = R"({"username":"kasir","password":"x"})";
  // The null entry sends no Content-Type at all, while the last entry sends an empty one; both
  // must be refused. "application/json; charset" fails because its parameter has no value, and
  // "application/jsonx" shows that a matching prefix is not enough.
  const char* refused[] = {nullptr, "text/plain", "text/json", "application/jsonx", "application/json; charset",
                           "application/j\xc3\xa9son", "json", ""};
  for (const char* ct : refused) {
    zenvaro::testing::HeaderList h;
    if (ct) h.emplace_back("Content-Type", ct);
    auto r = http_request(port(), "POST", "/api/auth/login", body, h);
    EXPECT_EQ(r.status, 415) << (ct ? ct : "(none)");
    EXPECT_EQ(r.body, "Expected request with `Content-Type: application/json`");
    EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r.header("access-control-allow-origin"), "*");
  }
  // Accepted forms: letter case is ignored, well-formed parameters may follow, quoted or not, and
  // a subtype ending in +json counts as JSON.
  for (const char* ct : {"application/json", "application/json; charset=utf-8", "Application/JSON",
                         "application/problem+json", "application/vnd.api+json; charset=\"utf-8\""}) {
    auto r = http_request(port(), "POST", "/api/auth/login", body, {{"Content-Type", ct}});
    EXPECT_EQ(r.status, 200) << ct;
  }
}

TEST_F(Extract, BodyRefusalsCarryTheReaderMessage) {
  // Broken syntax gives 400, well-formed JSON of the wrong shape gives 422. The column is where
  // the reader stood when it gave up: in {"username":5} the 5 is character 13, and a repeated key
  // is reported at its closing quote, column 26. The three-element array is a 400 because the
  // struct is full after "b", so the quote at column 10 counts as trailing characters.
  struct Case {
    const char* body;
    int status;
    const char* text;
  } cases[] = {
      {"", 400, "Failed to parse the request body as JSON: EOF while parsing a value at line 1 column 0"},
      {R"({"username":"kasir"})", 422,
       "Failed to deserialize the JSON body into the target type: missing field `password` at line 1 column 20"},
      {R"({"username":5})", 422,
       "Failed to deserialize the JSON body into the target type: username: invalid type: integer `5`, expected a "
       "string at line 1 column 13"},
      {R"({"username":"a","username":"b"})", 422,
       "Failed to deserialize the JSON body into the target type: duplicate field `username` at line 1 column 26"},
      {"[]", 422,
       "Failed to deserialize the JSON body into the target type: invalid length 0, expected struct LoginRequest with "
       "2 elements at line 1 column 2"},
      {"null", 422,
       "Failed to deserialize the JSON body into the target type: invalid type: null, expected struct LoginRequest at "
       "line 1 column 4"},
      {R"(["a","b","c"])", 400, "Failed to parse the request body as JSON: trailing characters at line 1 column 10"},
  };
  for (const auto& c : cases) {
    auto r = http_json(port(), "POST", "/api/auth/login", c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(r.body, c.text) << c.body;
    EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
  }
  // Reading stops once the value is complete, so bytes after the closing bracket are ignored. This
  // differs from the extra array element above, which comes before the bracket.
  auto ok = http_json(port(), "POST", "/api/auth/login", R"(["a","b"] trailing bytes)");
  EXPECT_EQ(ok.body, R"({"password":"b","username":"a"})");
}

TEST_F(Extract, UntypedBodyDepth) {
  auto nested = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  // 127 open arrays are the deepest accepted; the 128th bracket is refused, hence column 128 in
  // the message below.
  EXPECT_EQ(http_json(port(), "POST", "/api/auth/verify", nested(127)).status, 200);
  auto deep = http_json(port(), "POST", "/api/auth/verify", nested(128));
  EXPECT_EQ(deep.status, 400);
  EXPECT_NE(deep.body.find("recursion limit exceeded at line 1 column 128"), std::string::npos);
  // The unknown field "x" is skipped, not built, and skipping is not bound by the depth limit:
  // 1000 levels pass where 128 fail in an untyped body.
  auto big = http_json(port(), "POST", "/api/auth/login",
                       R"({"x":)" + nested(1000) + R"(,"username":"a","password":"b"})");
  EXPECT_EQ(big.status, 200);
}

TEST_F(Extract, PathParameters) {
  // Values are percent-decoded before they are parsed, and the message quotes the decoded text
  // with escapes, so %09 appears as \t. A leading plus and leading zeros are accepted, but a sign
  // alone is not. Range counts too: 3000000000 is above 2147483647, the largest 32-bit value. In a
  // text parameter %2F becomes a slash without splitting the segment.
  struct Case {
    const char* target;
    int status;
    const char* body;
  } cases[] = {
      {"/api/pos/shift/12/z-report", 200, R"({"id":12})"},
      {"/api/pos/shift/+12/z-report", 200, R"({"id":12})"},
      {"/api/pos/shift/-7/z-report", 200, R"({"id":-7})"},
      {"/api/pos/shift/0012/z-report", 200, R"({"id":12})"},
      {"/api/pos/shift/abc/z-report", 400, "Invalid URL: Cannot parse `\"abc\"` to a `i64`"},
      {"/api/pos/shift/12345678901234567890/z-report", 400,
       "Invalid URL: Cannot parse `\"12345678901234567890\"` to a `i64`"},
      {"/api/pos/shift/%2B/z-report", 400, "Invalid URL: Cannot parse `\"+\"` to a `i64`"},
      {"/api/pos/shift/1%201/z-report", 400, "Invalid URL: Cannot parse `\"1 1\"` to a `i64`"},
      {"/api/pos/shift/a%22b%5Cc%09/z-report", 400, "Invalid URL: Cannot parse `\"a\\\"b\\\\c\\t\"` to a `i64`"},
      {"/api/inventori/batch-detail/OBT-1/7", 200, R"({"id_batch":7,"id_obat":"OBT-1"})"},
      {"/api/inventori/batch-detail/OBT-1/x", 400,
       "Invalid URL: Cannot parse value at index 1 with value `\"x\"` to a `i32`"},
      {"/api/inventori/batch-detail/OBT-1/3000000000", 400,
       "Invalid URL: Cannot parse value at index 1 with value `\"3000000000\"` to a `i32`"},
      {"/api/inventori/batch-detail/%FF/1", 400, "Invalid URL: Invalid UTF-8 in `id_obat`"},
      {"/api/pos/nota/%FF", 400, "Invalid URL: Invalid UTF-8 in `nomor_nota`"},
      {"/api/pos/nota/NOT-20261221-0001", 200, R"({"nota":"NOT-20261221-0001"})"},
      {"/api/pos/nota/NOT%2F1%20a", 200, R"({"nota":"NOT/1 a"})"},
  };
  for (const auto& c : cases) {
    auto r = http_request(port(), "GET", c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.body, c.body) << c.target;
  }
}

TEST_F(Extract, PathIsRefusedBeforeTheBodyAndTheBodyBeforeTheHandler) {
  // Zeroed because other tests of the same process also raise the counter.
  g_calls = 0;
  // Path, content type and body are all wrong at once; the answer names the path, which shows that
  // it is checked first.
  auto r = http_request(port(), "PUT", "/api/inventori/master-satuan/x", "{not json", {{"Content-Type", "text/plain"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "Invalid URL: Cannot parse `\"x\"` to a `i32`");
  // A protected route without a token but with a malformed body: the refusal, not the 401.
  auto m = http_json(port(), "PUT", "/api/inventori/master-satuan/3", R"({"nama_satuan":5})");
  EXPECT_EQ(m.status, 422);
  EXPECT_EQ(m.body,
            "Failed to deserialize the JSON body into the target type: nama_satuan: invalid type: integer `5`, "
            "expected a string at line 1 column 16");
  EXPECT_EQ(g_calls, 0);
  // Now path and body are both good, so the handler runs and its own token check gives the 401.
  // The count goes from 0 to 1.
  auto unauth = http_json(port(), "PUT", "/api/inventori/master-satuan/3", R"({"nama_satuan":"Box"})");
  EXPECT_EQ(unauth.status, 401);
  EXPECT_EQ(g_calls, 1);
}

TEST_F(Extract, QueryStrings) {
  // In a query a plain + means a space, so offset=+5 fails while %2B5 is read as +5 and gives 5.
  // Unknown names and empty pairs are skipped, and names are case-sensitive: LIMIT=x is ignored
  // instead of clashing with limit=10. The 64-bit edges are probed one step outside:
  // 9223372036854775807 passes and ...808 is too large.
  struct Case {
    const char* target;
    int status;
    const char* body;
  } cases[] = {
      {"/api/pos/riwayat", 200, R"({"limit":50,"limit_given":false,"offset":0,"offset_given":false})"},
      {"/api/pos/riwayat?limit=20&offset=40", 200, R"({"limit":20,"limit_given":true,"offset":40,"offset_given":true})"},
      {"/api/pos/riwayat?limit=-5", 200, R"({"limit":-5,"limit_given":true,"offset":0,"offset_given":false})"},
      {"/api/pos/riwayat?offset=%2B5", 200, R"({"limit":50,"limit_given":false,"offset":5,"offset_given":true})"},
      {"/api/pos/riwayat?page=3&limit=10&LIMIT=x&&", 200,
       R"({"limit":10,"limit_given":true,"offset":0,"offset_given":false})"},
      {"/api/pos/riwayat?offset=+5", 400, "Failed to deserialize query string: invalid digit found in string"},
      {"/api/pos/riwayat?limit=abc", 400, "Failed to deserialize query string: invalid digit found in string"},
      {"/api/pos/riwayat?limit=1.5", 400, "Failed to deserialize query string: invalid digit found in string"},
      {"/api/pos/riwayat?limit=-", 400, "Failed to deserialize query string: invalid digit found in string"},
      {"/api/pos/riwayat?limit=", 400, "Failed to deserialize query string: cannot parse integer from empty string"},
      {"/api/pos/riwayat?limit", 400, "Failed to deserialize query string: cannot parse integer from empty string"},
      {"/api/pos/riwayat?limit=9223372036854775808", 400,
       "Failed to deserialize query string: number too large to fit in target type"},
      {"/api/pos/riwayat?limit=-9223372036854775809", 400,
       "Failed to deserialize query string: number too small to fit in target type"},
      {"/api/pos/riwayat?limit=9223372036854775807", 200,
       R"({"limit":9223372036854775807,"limit_given":true,"offset":0,"offset_given":false})"},
      {"/api/pos/riwayat?limit=1&limit=2", 400, "Failed to deserialize query string: duplicate field `limit`"},
      {"/api/keuangan/metode-pembayaran?aktif_saja=true", 200, R"({"aktif_saja":true})"},
      {"/api/keuangan/metode-pembayaran?aktif_saja=1", 400,
       "Failed to deserialize query string: provided string was not `true` or `false`"},
      {"/api/keuangan/saldo-awal", 400, "Failed to deserialize query string: missing field `tahun`"},
      {"/api/keuangan/saldo-awal?tahun=2026", 200, R"({"tahun":2026})"},
      {"/api/keuangan/saldo-awal?tahun=3000000000", 400,
       "Failed to deserialize query string: number too large to fit in target type"},
  };
  for (const auto& c : cases) {
    auto r = http_request(port(), "GET", c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.body, c.body) << c.target;
  }
}

TEST_F(Extract, MultipartBodiesAreReadByTheHandlerAfterItsChecks) {
  // No Authorization header is sent, yet the answer is 400 and not 401: the boundary is taken
  // during extraction, before the handler's check. multipart/mixed is refused even though it
  // carries a boundary.
  for (const char* ct : {"application/json", "multipart/form-data", "multipart/mixed; boundary=x"}) {
    auto r = http_request(port(), "POST", "/api/pengaturan/database/restore-upload", "data", {{"Content-Type", ct}});
    EXPECT_EQ(r.status, 400) << ct;
    EXPECT_EQ(r.body, "Invalid `boundary` for `multipart/form-data` request");
  }
  const zenvaro::testing::HeaderList form = {{"Content-Type", "multipart/form-data; boundary=b1"},
                                             {"Authorization", "x"}};
  // The body is counted as raw bytes, not split into parts: "--b1--" and the line end make 8.
  auto ok = http_request(port(), "POST", "/api/pengaturan/database/restore-upload", "--b1--\r\n", form);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, R"({"boundary":"b1","size":8})");

  // Without a login nothing of the body is read: with Expect: 100-continue the peer
  // gets its answer without being asked for the body.
  zenvaro::testing::HttpConnection c(port());
  // The declared 60000000 bytes are above the limit of 52428800, but the answer is still 401,
  // since the size only matters once the handler reads.
  c.send_raw("POST /api/pengaturan/database/restore-upload HTTP/1.1\r\nHost: x\r\n"
             "Content-Type: multipart/form-data; boundary=b1\r\nExpect: 100-continue\r\n"
             "Content-Length: 60000000\r\n\r\n");
  // An interim 100 would be returned by this call as a response of its own, so getting 401 first
  // proves that the body was not asked for.
  auto refused = c.read_response();
  EXPECT_EQ(refused.status, 401);
  EXPECT_TRUE(refused.closed);

  // With a login the body is read as the handler asks; past the limit the read fails.
  zenvaro::testing::HttpConnection up(port());
  up.send_raw("POST /api/pengaturan/database/restore-upload HTTP/1.1\r\nHost: x\r\nAuthorization: x\r\n"
              "Content-Type: multipart/form-data; boundary=b1\r\nExpect: 100-continue\r\n"
              "Content-Length: 52428801\r\n\r\n");
  // The 100 is sent because the handler has passed its check and started to read; the body must
  // not go out before it.
  EXPECT_EQ(up.read_response().status, 100);
  // One byte more than 52428800, which is 50 x 1024 x 1024.
  up.send_raw(std::string(52'428'801, 'x'));
  auto big = up.read_response();
  EXPECT_EQ(big.status, 400);
  EXPECT_EQ(big.body, R"({"pesan":"length limit exceeded","success":false})");

  // Exactly the limit is read whole.
  zenvaro::testing::HttpConnection exact(port());
  auto full = exact.request("POST", "/api/pengaturan/database/restore-upload", std::string(52'428'800, 'y'), form);
  EXPECT_EQ(full.status, 200);
  EXPECT_EQ(full.body, R"({"boundary":"b1","size":52428800})");
}

}  // namespace

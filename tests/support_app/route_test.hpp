// The fixture of route tests: a database as db/schema.sql (and db/defaults.sql) make it,
// the application's route table served in this process, and a request helper that signs
// in as a role.
//
//   class ObatRoutes : public zenvaro::testing::RouteTest {};
//   TEST_F(ObatRoutes, ...) {
//     auto r = call("POST", "/api/inventori/golongan", R"({"nama_golongan":"X"})", "kasir");
//     EXPECT_EQ(r.status, 403);
//     EXPECT_EQ(r.body, gate("kasir"));
//   }
//
// The schema is made once per test program (once per TestDatabase::Options) and reset
// before each test (TestDatabase::reset): the tables a test wrote are emptied, their
// auto-increment counters set back and the defaults loaded again, and the pool is new.
// So a test starts as on a fresh database, and costs what its requests cost.
//
// Extra tables, views, triggers or routines: create them in the test (db->exec); the
// reset drops whatever the schema does not make. A test that alters or drops a table of
// the schema may do so too: the next test then gets the database made again, as a fresh
// one costs. A fixture whose tests each need a database of their own (one dropped after
// the test, never shared) asks for it:
//
//   class Own : public zenvaro::testing::RouteTest {
//    protected:
//     Own() : RouteTest(TestDatabase::Options{}, Database::own) {}
//   };
//
// and a single test may make a TestDatabase of its own beside `db`.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

#include "support/http_client.hpp"
#include "support/test_db.hpp"
#include "support_http/in_process_server.hpp"

namespace zenvaro::testing {

// The signing key of every route test.
inline constexpr const char* kRouteTestKey = "kunci-uji-rute";

class RouteTest : public ::testing::Test {
 protected:
  // The program's database for the options, reset for the test, or one of the test's own.
  enum class Database { shared, own };

  RouteTest() : RouteTest(TestDatabase::Options{}) {}
  explicit RouteTest(TestDatabase::Options options, Database database = Database::shared);
  ~RouteTest() override;

  // The request with a JSON body (content-type application/json) when `body` is given,
  // and a valid token of `role` (sub "USR-<ROLE>") when a role is given.
  HttpResponse call(const std::string& method, const std::string& path, std::optional<std::string> body = std::nullopt,
                    std::optional<std::string> role = std::nullopt, const HeaderList& extra = {});

  // The body of the role gate's refusal for `role`.
  static std::string gate(const std::string& role);
  // {"pesan": ..., "success": ...} as the server writes it.
  static std::string envelope(const std::string& pesan, bool success = false);
  // The id of the token that `call` sends for `role`.
  static std::string user_of(const std::string& role);

  std::uint16_t port() const { return server_->port(); }

  std::unique_ptr<TestDatabase> db;

 private:
  bool shared_ = true;
  std::unique_ptr<InProcessServer> server_;
};

}  // namespace zenvaro::testing

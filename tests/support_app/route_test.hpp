// The fixture of route tests: a fresh database, the application's route table served
// in this process, and a request helper that signs in as a role.
//
//   class ObatRoutes : public zenvaro::testing::RouteTest {};
//   TEST_F(ObatRoutes, ...) {
//     auto r = call("POST", "/api/inventori/golongan", R"({"nama_golongan":"X"})", "kasir");
//     EXPECT_EQ(r.status, 403);
//     EXPECT_EQ(r.body, gate("kasir"));
//   }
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
  RouteTest() : RouteTest(TestDatabase::Options{}) {}
  explicit RouteTest(TestDatabase::Options options);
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
  std::unique_ptr<InProcessServer> server_;
};

}  // namespace zenvaro::testing

/*
 * Joins a test database, a server in this process and signed requests into one fixture. The
 * constructor sets the key, gets the database and starts the server on its pool; the destructor
 * goes the other way.
 */
#include "support_app/route_test.hpp"

#include <cctype>

#include "config/routes.hpp"
#include "service/auth_service.hpp"
#include "support_app/app_fixture.hpp"

namespace zenvaro::testing {

RouteTest::RouteTest(TestDatabase::Options options, Database database) : shared_(database == Database::shared) {
  // Must match the key that bearer signs with, so it is set before any request.
  service::pasang_kunci_token(kRouteTestKey);
  db = shared_ ? TestDatabase::borrow(options) : std::make_unique<TestDatabase>(options);
  server_ = std::make_unique<InProcessServer>(config::bangun_rute(), db->pool());
}

RouteTest::~RouteTest() {
  // The server works on the database's pool, so it has to be gone before give_back closes that
  // pool.
  server_.reset();
  if (shared_) TestDatabase::give_back(std::move(db));
}

// "kasir" gives "USR-KASIR".
std::string RouteTest::user_of(const std::string& role) {
  std::string id = "USR-";
  for (char c : role) id += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return id;
}

HttpResponse RouteTest::call(const std::string& method, const std::string& path, std::optional<std::string> body,
                             std::optional<std::string> role, const HeaderList& extra) {
  // The caller's headers come first and the token's is appended. Without a role no token is sent.
  HeaderList headers = extra;
  if (role)
    for (auto& h : bearer(*role, user_of(*role), "Penguji " + *role)) headers.push_back(std::move(h));
  if (body) return http_json(port(), method, path, *body, headers);
  return http_request(port(), method, path, "", headers);
}

std::string RouteTest::gate(const std::string& role) {
  return testing::envelope("Akses ditolak: Peran '" + role +
                           "' tidak memiliki izin untuk modul ini demi keamanan apotek.");
}

std::string RouteTest::envelope(const std::string& pesan, bool success) { return testing::envelope(pesan, success); }

}  // namespace zenvaro::testing

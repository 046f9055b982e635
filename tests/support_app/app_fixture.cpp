/*
 * Prepares what a route test needs before its request: the signing key, stored password hashes,
 * user rows and signed headers. Failures of the services and the pool become exceptions, so a test
 * stops at its set-up.
 */
#include "support_app/app_fixture.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <stdexcept>

#include "service/auth_service.hpp"
#include "util/crypto.hpp"

namespace zenvaro::testing {

void SigningKey::SetUp() { service::pasang_kunci_token(key_); }

std::string test_hash(const std::string& password, const char* prefix) {
  auto h = crypto::bcrypt_hash(password, 4);
  if (!h) throw std::runtime_error(h.error());
  // The first four characters are the version, so "$2b$04$..." keeps "04$..." behind the new
  // prefix.
  return prefix + h->substr(4);
}

void add_user(TestDatabase& db, const std::string& id, const std::string& nama_lengkap,
              const std::string& nama_pengguna, const std::string& stored, const std::string& peran, int aktif) {
  // The values are bound as parameters, so names with quotes need no escaping.
  auto r = db.pool().execute(
      "INSERT INTO pengguna (id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran, status_aktif) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {id, nama_lengkap, nama_pengguna, stored, peran, std::int32_t{aktif}});
  if (!r) throw std::runtime_error(r.error().message);
}

HeaderList bearer(const std::string& peran, const std::string& sub, const std::string& nama) {
  auto t = service::terbitkan_token(sub, nama, peran);
  if (!t) throw std::runtime_error(t.error());
  return {{"Authorization", "Bearer " + *t}};
}

// nlohmann's json sorts its keys, so "pesan" precedes "success".
std::string envelope(const std::string& pesan, bool success) {
  return nlohmann::json{{"pesan", pesan}, {"success", success}}.dump();
}

}  // namespace zenvaro::testing

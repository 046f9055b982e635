// What tests of the application's routes share: a known signing key, users, tokens.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/http_client.hpp"
#include "support/test_db.hpp"

namespace zenvaro::testing {

// Gives the token service its signing key before the program's tests run:
//   const auto* const kKey = ::testing::AddGlobalTestEnvironment(new SigningKey("kunci-uji"));
class SigningKey : public ::testing::Environment {
 public:
  explicit SigningKey(std::string key) : key_(std::move(key)) {}
  void SetUp() override;
  const std::string& key() const { return key_; }

 private:
  std::string key_;
};

// bcrypt at the lowest cost; `prefix` rewrites the version letter ("$2a$", "$2y$"),
// which gives the same hash for passwords of ASCII bytes.
std::string test_hash(const std::string& password, const char* prefix = "$2b$");

// Inserts a user; `stored` is the kata_sandi_hash column as given.
void add_user(TestDatabase& db, const std::string& id, const std::string& nama_lengkap,
              const std::string& nama_pengguna, const std::string& stored, const std::string& peran, int aktif = 1);

// The authorization header of a fresh valid token.
HeaderList bearer(const std::string& peran, const std::string& sub = "USR-1", const std::string& nama = "Penguji");

// {"pesan": ..., "success": ...} as the server writes it.
std::string envelope(const std::string& pesan, bool success = false);

}  // namespace zenvaro::testing

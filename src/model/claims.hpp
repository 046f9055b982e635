// The content of a login token.
#pragma once

#include <cstdint>
#include <string>

namespace zenvaro::model {

struct Claims {
  std::string sub;        // id_pengguna
  std::string nama;       // nama_lengkap at login
  std::string peran;      // role at login
  std::uint64_t exp = 0;  // expiry, UTC seconds since the epoch
};

}  // namespace zenvaro::model

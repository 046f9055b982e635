// Login, token check and supervisor authorisation: requests and answers.
#pragma once

#include <string>

#include "model/pengguna.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

// Body of POST /api/auth/login.
struct LoginRequest {
  std::string username;
  std::string password;
};
ZV_DESCRIBE_STRUCT(LoginRequest, username, password)

struct LoginResponse {
  PenggunaResponse pengguna;
  std::string pesan;
  bool success = true;
  std::string token;
};
ZV_DESCRIBE_STRUCT(LoginResponse, pengguna, pesan, success, token)

// Answer of POST /api/auth/verify: the claims of a valid token.
struct VerifikasiResponse {
  std::string id_pengguna;
  std::string nama;
  std::string peran;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(VerifikasiResponse, id_pengguna, nama, peran, success)

// Body of POST /api/auth/supervisor-authorize.
struct SupervisorAuthorizeRequest {
  std::string username;
  std::string password;
};
ZV_DESCRIBE_STRUCT(SupervisorAuthorizeRequest, username, password)

struct SupervisorData {
  std::string id_pengguna;
  std::string nama_lengkap;
  std::string peran;
};
ZV_DESCRIBE_STRUCT(SupervisorData, id_pengguna, nama_lengkap, peran)

struct SupervisorResponse {
  SupervisorData data;
  std::string pesan;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(SupervisorResponse, data, pesan, success)

}  // namespace zenvaro::model

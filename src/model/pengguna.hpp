// A staff account as stored, and what the system tells about it.
#pragma once

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zenvaro::model {

struct PenggunaRow {
  std::string id_pengguna;
  std::string nama_lengkap;
  std::string nama_pengguna;
  std::string kata_sandi_hash;
  std::string peran;
  std::optional<std::string> nomor_telepon;
  std::int8_t status_aktif = 0;
};
BOOST_DESCRIBE_STRUCT(PenggunaRow, (),
                      (id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran, nomor_telepon, status_aktif))

// Never carries the stored password value, the telephone or the active flag.
struct PenggunaResponse {
  std::string id_pengguna;
  std::string nama_lengkap;
  std::string nama_pengguna;
  std::string peran;

  static PenggunaResponse dari(const PenggunaRow& row) {
    return {row.id_pengguna, row.nama_lengkap, row.nama_pengguna, row.peran};
  }
};

BOOST_DESCRIBE_STRUCT(PenggunaResponse, (), (id_pengguna, nama_lengkap, nama_pengguna, peran))

}  // namespace zenvaro::model

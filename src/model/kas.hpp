// Money moved between cash and bank accounts, and operating expenses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/describe.hpp"

namespace zenvaro::model {

// Body of POST /api/keuangan/mutasi.
struct MutasiKasRequest {
  std::optional<std::int64_t> id_sesi;
  std::string kode_akun_asal;
  std::string kode_akun_tujuan;
  double nominal = 0;
  std::string keterangan;
};
ZV_DESCRIBE_STRUCT(MutasiKasRequest, id_sesi, kode_akun_asal, kode_akun_tujuan, nominal, keterangan)

struct MutasiKasResponse {
  std::string nomor_mutasi;
  std::string_view pesan;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(MutasiKasResponse, nomor_mutasi, pesan, success)

// Body of POST /api/keuangan/beban.
struct BebanOperasionalRequest {
  std::string kode_akun_beban;
  std::string kode_akun_kas;
  double nominal = 0;
  std::string keterangan;
};
ZV_DESCRIBE_STRUCT(BebanOperasionalRequest, kode_akun_beban, kode_akun_kas, nominal, keterangan)

struct BebanOperasionalResponse {
  std::string nomor_bukti;
  std::string_view pesan;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(BebanOperasionalResponse, nomor_bukti, pesan, success)

// A row of mutasi_kas_bank as written, dated by the database's clock.
struct MutasiKasBaru {
  std::string_view nomor_mutasi;
  std::optional<std::int64_t> id_sesi;
  std::string_view kode_akun_asal;
  std::string_view kode_akun_tujuan;
  double nominal = 0;
  std::string_view keterangan;
  std::string_view id_pengguna;
};

}  // namespace zenvaro::model

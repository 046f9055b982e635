// Cashiers' deposits to the main cash: the ones awaiting verification, and the verification.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/columns.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

inline constexpr std::string_view kSetoranDiterima = "diterima";
inline constexpr std::string_view kSesiTutup = "tutup";
// Where a verified deposit goes when the request names no account.
inline constexpr std::string_view kAkunKasBesar = "111020";

// A closed session whose deposit waits for verification.
struct SetoranKasirPendingRow {
  std::int64_t id_sesi = 0;
  std::string id_terminal;
  std::string id_pengguna;
  std::optional<std::string> nama_pengguna;
  std::string waktu_buka;                  // "%Y-%m-%d %H:%i:%s"
  std::optional<std::string> waktu_tutup;  // the same
  db::Angka saldo_awal_laci;
  db::Angka saldo_akhir_seharusnya;
  db::Angka saldo_akhir_aktual;
  db::Angka nominal_setor_kas_besar;
  db::Angka nominal_ditinggalkan_laci;
  std::string status_setoran;
  std::optional<std::string> catatan;
};
ZV_DESCRIBE_STRUCT(SetoranKasirPendingRow, id_sesi, id_terminal, id_pengguna, nama_pengguna, waktu_buka, waktu_tutup,
                   saldo_awal_laci, saldo_akhir_seharusnya, saldo_akhir_aktual, nominal_setor_kas_besar,
                   nominal_ditinggalkan_laci, status_setoran, catatan)

// Body of POST /api/keuangan/setoran-kasir/:id/verifikasi.
struct VerifikasiSetoranKasirRequest {
  double nominal_diterima = 0;
  std::optional<std::string> kode_akun_tujuan;
  std::optional<std::string> catatan;
};
ZV_DESCRIBE_STRUCT(VerifikasiSetoranKasirRequest, nominal_diterima, kode_akun_tujuan, catatan)

// The session's state and its deposit's, read with the session's lock; the deposit has
// no state while the session is open.
struct StatusSetoranSesi {
  std::string status;
  std::optional<std::string> status_setoran;
};
ZV_DESCRIBE_STRUCT(StatusSetoranSesi, status, status_setoran)

// What a verification writes into the session.
struct VerifikasiSetoranBaru {
  std::int64_t id_sesi = 0;
  std::string_view id_penerima;
  const std::optional<std::string>& catatan;
};

}  // namespace zenvaro::model

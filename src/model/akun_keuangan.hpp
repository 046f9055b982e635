// An account of the chart of accounts, as read and as answered (flags as numbers).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/describe.hpp"

namespace zenvaro::model {

struct AkunKeuanganRow {
  std::string kode_akun;
  std::string nama_akun;
  std::string kategori_akun;  // aset, kewajiban, ekuitas, pendapatan, beban
  std::string posisi_normal;  // debet, kredit
  std::optional<std::string> parent_kode;
  std::int8_t is_header = 0;
  std::int8_t apakah_kas_bank = 0;
  std::int8_t apakah_sistem = 0;
  std::optional<std::string> keterangan;
  std::int8_t status_aktif = 1;
};
ZV_DESCRIBE_STRUCT(AkunKeuanganRow, kode_akun, nama_akun, kategori_akun, posisi_normal, parent_kode, is_header,
                   apakah_kas_bank, apakah_sistem, keterangan, status_aktif)

}  // namespace zenvaro::model

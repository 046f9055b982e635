// A payment method as read and as answered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/database.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

// A payment method with the name of the account that receives its money.
struct MetodePembayaranRow {
  std::string id_metode;
  std::string nama_metode;
  std::string kategori;  // "tunai", "non_tunai" or "tempo"
  std::string kode_akun;
  std::optional<std::string> nama_akun;  // none when no account has the code
  db::Decimal biaya_mdr_persen;
  std::int8_t apakah_sistem = 0;
  std::int8_t status_aktif = 0;
  std::int32_t urutan = 0;
  std::optional<std::string> keterangan;
};
ZV_DESCRIBE_STRUCT(MetodePembayaranRow, id_metode, nama_metode, kategori, kode_akun, nama_akun, biaya_mdr_persen,
                   apakah_sistem, status_aktif, urutan, keterangan)

}  // namespace zenvaro::model

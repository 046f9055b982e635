// Payment methods: a method as read and as answered, the list's query and the save's body.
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

// Query of GET /api/keuangan/metode-pembayaran; absent is false.
struct AktifSajaQuery {
  std::optional<bool> aktif_saja;
};
ZV_DESCRIBE_STRUCT(AktifSajaQuery, aktif_saja)

// Body of POST /api/keuangan/metode-pembayaran.
struct SimpanMetodeBayarRequest {
  std::string id_metode;
  std::string nama_metode;
  std::string kategori;
  std::string kode_akun;
  std::optional<double> biaya_mdr_persen;
  std::optional<std::int32_t> urutan;
  std::optional<std::string> keterangan;
};
ZV_DESCRIBE_STRUCT(SimpanMetodeBayarRequest, id_metode, nama_metode, kategori, kode_akun, biaya_mdr_persen, urutan,
                   keterangan)

// What a save writes: the request normalised, the account's code as stored.
struct MetodePembayaranBaru {
  std::string id_metode;
  std::string nama_metode;
  std::string kategori;
  std::string kode_akun;
  double biaya_mdr_persen = 0;
  std::int32_t urutan = 0;
  std::optional<std::string> keterangan;
};

// The two columns the deactivation decides on.
struct MetodePembayaranSistem {
  std::string nama_metode;
  std::int8_t apakah_sistem = 0;
};
ZV_DESCRIBE_STRUCT(MetodePembayaranSistem, nama_metode, apakah_sistem)

}  // namespace zenvaro::model

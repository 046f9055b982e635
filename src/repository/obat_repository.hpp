// SQL of the drug master: drugs, their units, tier prices and indication links.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "service/inventori_service.hpp"
#include "util/describe.hpp"

namespace zenvaro::repository {

struct ObatBaru {
  std::string id_obat;
  std::string nama_obat;
  std::optional<std::int32_t> id_kategori;
  std::optional<std::int32_t> id_golongan;
  std::string satuan_dasar;
  double stok_minimal = 0;
  double margin_jual_persen = 0;
  std::optional<std::string> lokasi_rak;
  std::optional<std::string> kandungan_zat_aktif;
  std::optional<std::string> indikasi_singkat;
  std::optional<std::string> aturan_pakai_default;
  std::string kondisi_penyimpanan;
};

// The columns of a unit that creation and update write.
struct SatuanTulis {
  std::string nama_satuan;
  std::int32_t faktor_kali = 0;
  double harga_beli = 0;
  std::optional<std::string> barcode;
  bool apakah_satuan_beli = false;
  bool apakah_satuan_jual = false;
};

// A stored unit of a drug with its name as the database's UPPER gives it.
struct SatuanTersimpan {
  std::int32_t id_satuan = 0;
  std::string nama_upper;
};
ZV_DESCRIBE_STRUCT(SatuanTersimpan, id_satuan, nama_upper)

// Stock 0.0 and status 1.
db::Result<void> insert_obat(db::Executor sql, const ObatBaru& o);
// Rows matched (0 or 1); nama_obat as given, the other columns as the request says.
db::Result<std::uint64_t> update_obat_row(db::Executor sql, std::string_view id_obat, std::string_view nama_obat,
                                          const service::UpdateObatRequest& r);
db::Result<std::uint64_t> ubah_status_aktif_obat(db::Executor sql, std::string_view id_obat, std::int8_t status);

db::Result<void> tambah_link_indikasi(db::Executor sql, std::string_view id_obat, std::int32_t id_indikasi);
db::Result<void> hapus_link_indikasi(db::Executor sql, std::string_view id_obat);

// The new unit's id.
db::Result<std::int32_t> insert_satuan(db::Executor sql, std::string_view id_obat, const SatuanTulis& s);
db::Result<void> update_satuan(db::Executor sql, std::int32_t id_satuan, std::string_view id_obat,
                               const SatuanTulis& s);
db::Result<void> insert_harga_satuan(db::Executor sql, std::int32_t id_satuan, std::string_view tingkat,
                                     double harga);
// Replaces the tier's price; a new row gets a maximum discount of 0.
db::Result<void> upsert_harga_satuan(db::Executor sql, std::int32_t id_satuan, std::string_view tingkat,
                                     double harga);

// Every unit of the drug, locked until the transaction ends, by id.
db::Result<std::vector<SatuanTersimpan>> kunci_satuan_obat(db::Executor sql, std::string_view id_obat);
// The unit is one of the drug's (retired units too); read with a shared lock.
db::Result<bool> satuan_milik_obat(db::Executor sql, std::int32_t id_satuan, std::string_view id_obat);
// Sale, receipt, order and return lines in the unit, and drugs naming it their purchase
// unit; each count under a shared lock.
db::Result<std::int64_t> hitung_referensi_satuan(db::Executor sql, std::int32_t id_satuan);
// Both flags 0; the drug's default purchase unit cleared when it names this unit.
db::Result<void> pensiunkan_satuan(db::Executor sql, std::string_view id_obat, std::int32_t id_satuan);
// The unit's tier prices, then the unit.
db::Result<void> hapus_satuan(db::Executor sql, std::int32_t id_satuan);

}  // namespace zenvaro::repository

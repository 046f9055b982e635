// SQL of the drug master: the drug list, the barcode look-up, the highest generated
// drug number, and the vocabularies (classes, categories, unit names, indications).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/columns.hpp"
#include "db/database.hpp"
#include "util/describe.hpp"

namespace zenvaro::service {
struct UpdateObatRequest;
}  // namespace zenvaro::service

namespace zenvaro::repository {

// Filters of the drug list; `q` already trimmed and not empty when present.
struct FilterObat {
  std::optional<std::string_view> q;
  std::optional<std::int32_t> kategori_id;
  std::optional<std::int32_t> indikasi_id;
  std::optional<std::int8_t> status_aktif;
};

struct ObatRow {
  std::string id_obat;
  std::string nama_obat;
  std::optional<std::int32_t> id_kategori;
  std::optional<std::string> nama_kategori;
  std::optional<std::int32_t> id_golongan;
  std::optional<std::string> nama_golongan;
  std::string satuan_dasar;
  db::Angka stok_minimal;
  db::Angka stok_sekarang;
  db::Angka margin_jual_persen;
  std::optional<std::string> lokasi_rak;
  std::optional<std::string> kandungan_zat_aktif;
  std::optional<std::string> indikasi_singkat;
  std::optional<std::string> aturan_pakai_default;
  std::string kondisi_penyimpanan;
  std::int8_t status_aktif = 0;
};
ZV_DESCRIBE_STRUCT(ObatRow, id_obat, nama_obat, id_kategori, nama_kategori, id_golongan, nama_golongan, satuan_dasar,
                   stok_minimal, stok_sekarang, margin_jual_persen, lokasi_rak, kandungan_zat_aktif, indikasi_singkat,
                   aturan_pakai_default, kondisi_penyimpanan, status_aktif)

// A unit with its four tier prices; the flags are true unless the column reads as an
// 8-bit integer other than 1.
struct SatuanObatRow {
  std::string id_obat;
  std::int32_t id_satuan = 0;
  std::string nama_satuan;
  std::int32_t faktor_kali = 0;
  db::Angka harga_beli;
  std::optional<std::string> barcode;
  db::Angka harga_umum;
  db::Angka harga_grosir;
  db::Angka harga_mitra;
  db::Angka harga_karyawan;
  bool apakah_satuan_beli = true;  // not described: read by its own rule
  bool apakah_satuan_jual = true;
};
ZV_DESCRIBE_STRUCT(SatuanObatRow, id_obat, id_satuan, nama_satuan, faktor_kali, harga_beli, barcode, harga_umum,
                   harga_grosir, harga_mitra, harga_karyawan)

struct BatchAktifRow {
  std::string id_obat;
  std::int32_t id_batch = 0;
  std::string nomor_batch;
  std::string tgl_exp;
  db::Angka sisa_stok;
  std::optional<db::Angka> h_beli;
  std::optional<db::Angka> margin_p;
  std::optional<db::Angka> h_jual;
  std::string status_batch;
};
ZV_DESCRIBE_STRUCT(BatchAktifRow, id_obat, id_batch, nomor_batch, tgl_exp, sisa_stok, h_beli, margin_p, h_jual,
                   status_batch)

struct IndikasiObatRow {
  std::string id_obat;
  std::string nama_indikasi;
};
ZV_DESCRIBE_STRUCT(IndikasiObatRow, id_obat, nama_indikasi)

// The statements of the drug list: the drugs (its `?` in the order of the filter's
// fields that are present), and the units, batches and indications of n drugs.
std::string sql_daftar_obat(const FilterObat& filter);
std::string sql_satuan_obat(std::size_t n);
std::string sql_batch_aktif(std::size_t n);
std::string sql_indikasi_obat(std::size_t n);

// Up to 1000 drugs by name, with the stock figure from their batches.
db::Result<std::vector<ObatRow>> daftar_obat(db::Executor sql, const FilterObat& filter);
// Units (largest factor first), active batches with stock (earliest expiry first) and
// active indication names (by name) of the listed drugs; one statement each.
db::Result<std::vector<SatuanObatRow>> daftar_satuan_obat(db::Executor sql, std::span<const std::string> ids);
db::Result<std::vector<BatchAktifRow>> daftar_batch_aktif(db::Executor sql, std::span<const std::string> ids);
db::Result<std::vector<IndikasiObatRow>> daftar_indikasi_obat(db::Executor sql, std::span<const std::string> ids);

// The drug of a unit that carries exactly this barcode (lowest id_satuan first).
db::Result<std::optional<std::string>> cari_id_obat_dari_barcode(db::Executor sql, std::string_view code);

// Highest number among the ids "OBT-<n>", 0 when there is none.
db::Result<std::int64_t> ambil_max_nomor_obat(db::Executor sql);

// Classes -----------------------------------------------------------------------
struct GolonganObatRow {
  std::int32_t id_golongan = 0;
  std::string nama_golongan;
};
ZV_DESCRIBE_STRUCT(GolonganObatRow, id_golongan, nama_golongan)

// Every class by id_golongan.
db::Result<std::vector<GolonganObatRow>> daftar_golongan_obat(db::Executor sql);
// The new id_golongan; the name as given.
db::Result<std::int64_t> tambah_golongan_obat(db::Executor sql, std::string_view nama_golongan);

// Categories --------------------------------------------------------------------
struct KategoriObatRow {
  std::int32_t id_kategori = 0;
  std::string nama_kategori;
  std::optional<std::string> keterangan;
};
ZV_DESCRIBE_STRUCT(KategoriObatRow, id_kategori, nama_kategori, keterangan)

// Every category by name.
db::Result<std::vector<KategoriObatRow>> daftar_kategori_obat(db::Executor sql);
// The new id_kategori; both texts as given.
db::Result<std::int64_t> tambah_kategori_obat(db::Executor sql, std::string_view nama_kategori,
                                              const std::optional<std::string>& keterangan);

// Unit names --------------------------------------------------------------------
struct MasterSatuanRow {
  std::int32_t id_master_satuan = 0;
  std::string nama_satuan;
  std::optional<std::string> keterangan;
  std::int8_t status_aktif = 1;
};
ZV_DESCRIBE_STRUCT(MasterSatuanRow, id_master_satuan, nama_satuan, keterangan, status_aktif)

// Active names by name.
db::Result<std::vector<MasterSatuanRow>> daftar_master_satuan(db::Executor sql);
db::Result<std::int64_t> tambah_master_satuan(db::Executor sql, std::string_view nama,
                                              const std::optional<std::string>& keterangan);
// A NULL status keeps the stored one.
db::Result<void> update_master_satuan(db::Executor sql, std::int32_t id, std::string_view nama,
                                      const std::optional<std::string>& keterangan,
                                      std::optional<std::int8_t> status_aktif);
db::Result<void> nonaktifkan_master_satuan(db::Executor sql, std::int32_t id);

// Indications -------------------------------------------------------------------
struct MasterIndikasiRow {
  std::int32_t id_indikasi = 0;
  std::string nama_indikasi;
  std::string kategori_keluhan;
  std::optional<std::string> deskripsi;
  std::int8_t status_aktif = 1;
};
ZV_DESCRIBE_STRUCT(MasterIndikasiRow, id_indikasi, nama_indikasi, kategori_keluhan, deskripsi, status_aktif)

// Active indications by category, then name.
db::Result<std::vector<MasterIndikasiRow>> daftar_master_indikasi(db::Executor sql);
// The row standing for the (trimmed, not blank) name: found, re-activated when its
// status is 0, or inserted with `kategori` and `deskripsi`.
db::Result<MasterIndikasiRow> tambah_master_indikasi(db::Executor sql, std::string_view nama, std::string_view kategori,
                                                     const std::optional<std::string>& deskripsi);

// Drug creation, update, deactivation and reactivation.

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
// Rows matched (0 or 1): nama_obat as given, the request's other fields kept by
// COALESCE or, for the four optional texts, emptied when absent.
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
// The unit is one of the drug's (retired units too); when it is, it is locked and marked
// as in use (repository/versi_repository.hpp), so that it stays until the commit.
// Several units of an operation are read in ascending id_satuan.
db::Result<bool> satuan_milik_obat(db::Transaction& tx, std::int32_t id_satuan, std::string_view id_obat);
// The same for the unit of every line of `items` (records with id_satuan and id_obat),
// each once, in ascending id_satuan: (id_satuan, id_obat as sent) -> the unit is the drug's.
template <class Items>
db::Result<std::map<std::pair<std::int32_t, std::string>, bool>> satuan_milik_obat(db::Transaction& tx,
                                                                                  const Items& items) {
  std::map<std::pair<std::int32_t, std::string>, bool> milik;
  for (const auto& item : items) milik.emplace(std::make_pair(item.id_satuan, std::string(item.id_obat)), false);
  for (auto& [kunci, ada] : milik) {
    auto r = satuan_milik_obat(tx, kunci.first, kunci.second);
    if (!r) return std::unexpected(std::move(r.error()));
    ada = *r;
  }
  return milik;
}
// Sale, receipt, order and return lines in the unit, and drugs naming it their purchase
// unit; each count under a shared lock.
db::Result<std::int64_t> hitung_referensi_satuan(db::Executor sql, std::int32_t id_satuan);
// Both flags 0; the drug's default purchase unit cleared when it names this unit.
db::Result<void> pensiunkan_satuan(db::Executor sql, std::string_view id_obat, std::int32_t id_satuan);
// The unit's tier prices, then the unit.
db::Result<void> hapus_satuan(db::Executor sql, std::int32_t id_satuan);

// Sale ---------------------------------------------------------------------------
// faktor_kali of the unit when it is a unit of this drug.
db::Result<std::optional<std::int32_t>> ambil_faktor_kali(db::Executor sql, std::int32_t id_satuan,
                                                          std::string_view id_obat);
// The same, locked and marked as in use (repository/versi_repository.hpp), so that a
// change or removal of the unit waits for the transaction, or on another node of a
// cluster fails against it.
db::Result<std::optional<std::int32_t>> ambil_faktor_kali_dipakai(db::Transaction& tx, std::int32_t id_satuan,
                                                                  std::string_view id_obat);

}  // namespace zenvaro::repository

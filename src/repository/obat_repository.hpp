// SQL of the drug master: the drug list, the barcode look-up, the highest generated
// drug number, a drug's key as stored, and the statements of drug creation, update,
// deactivation and reactivation.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/obat.hpp"

namespace zenvaro::repository {

// The drug list -------------------------------------------------------------------

// The statements of the drug list: the drugs (its `?` in the order of the filter's
// fields that are present), and the units, batches and indications of n drugs.
std::string sql_daftar_obat(const model::FilterObat& filter);
std::string sql_satuan_obat(std::size_t n);
std::string sql_batch_aktif(std::size_t n);
std::string sql_indikasi_obat(std::size_t n);

// Up to 1000 drugs by name, with the stock figure from their batches; their lists empty.
db::Result<std::vector<model::ObatResponse>> daftar_obat(db::Executor sql, const model::FilterObat& filter);
// Units (largest factor first), active batches with stock (earliest expiry first) and
// active indication names (by name) of the listed drugs; one statement each.
db::Result<std::vector<model::BarisObat<model::SatuanObatResponse>>> daftar_satuan_obat(
    db::Executor sql, std::span<const std::string> ids);
db::Result<std::vector<model::BarisObat<model::BatchObatResponse>>> daftar_batch_aktif(
    db::Executor sql, std::span<const std::string> ids);
db::Result<std::vector<model::BarisObat<std::string>>> daftar_indikasi_obat(db::Executor sql,
                                                                           std::span<const std::string> ids);

// The drug of a unit that carries exactly this barcode (lowest id_satuan first).
db::Result<std::optional<std::string>> cari_id_obat_dari_barcode(db::Executor sql, std::string_view code);

// Highest number among the ids "OBT-<n>", 0 when there is none.
db::Result<std::int64_t> ambil_max_nomor_obat(db::Executor sql);

// A drug's key ----------------------------------------------------------------------

// The key as stored of the drug that the database matches to `id_obat` (its collation
// ignores letter case and trailing blanks); nothing when no drug has it.
db::Result<std::optional<std::string>> cari_id_obat(db::Transaction& tx, std::string_view id_obat);
// The same, with the drug's row locked until the transaction ends.
db::Result<std::optional<std::string>> kunci_obat(db::Transaction& tx, std::string_view id_obat);

// Creation, update, deactivation and reactivation -------------------------------------

db::Result<void> insert_obat(db::Transaction& tx, const model::ObatBaru& o);
// The drug's row (the key as stored).
db::Result<void> update_obat_row(db::Transaction& tx, std::string_view id_obat, const model::PerubahanObat& o);
// Rows matched (0 or 1).
db::Result<std::uint64_t> ubah_status_aktif_obat(db::Executor sql, std::string_view id_obat, std::int8_t status);

// The drug's indication links; read under the drug's lock, deleted by their key.
db::Result<std::vector<std::int32_t>> daftar_link_indikasi(db::Transaction& tx, std::string_view id_obat);
db::Result<void> tambah_link_indikasi(db::Transaction& tx, std::string_view id_obat, std::int32_t id_indikasi);
db::Result<void> hapus_link_indikasi(db::Transaction& tx, std::string_view id_obat, std::int32_t id_indikasi);

// The new unit's id.
db::Result<std::int32_t> insert_satuan(db::Transaction& tx, std::string_view id_obat, const model::SatuanTulis& s);
db::Result<void> update_satuan(db::Transaction& tx, std::int32_t id_satuan, std::string_view id_obat,
                               const model::SatuanTulis& s);
db::Result<void> insert_harga_satuan(db::Transaction& tx, std::int32_t id_satuan, std::string_view tingkat,
                                     double harga);
// Replaces the tier's price; a new row gets a maximum discount of 0.
db::Result<void> upsert_harga_satuan(db::Transaction& tx, std::int32_t id_satuan, std::string_view tingkat,
                                     double harga);

// Every unit of the drug, locked until the transaction ends, by id.
db::Result<std::vector<model::SatuanTersimpan>> kunci_satuan_obat(db::Transaction& tx, std::string_view id_obat);
// The unit is one of the drug's (retired units too); read with a shared lock.
db::Result<bool> satuan_milik_obat(db::Transaction& tx, std::int32_t id_satuan, std::string_view id_obat);
// Sale, receipt, order and return lines in the unit, and drugs naming it their purchase
// unit; each count under a shared lock.
db::Result<std::int64_t> hitung_referensi_satuan(db::Transaction& tx, std::int32_t id_satuan);
// Both flags 0; the drug's default purchase unit cleared when it names this unit.
db::Result<void> pensiunkan_satuan(db::Transaction& tx, std::string_view id_obat, std::int32_t id_satuan);
// The tiers of the unit's price rows (read under the unit's lock), a price row by its
// key, and the unit itself.
db::Result<std::vector<std::string>> daftar_tingkat_harga(db::Transaction& tx, std::int32_t id_satuan);
db::Result<void> hapus_harga_satuan(db::Transaction& tx, std::int32_t id_satuan, std::string_view tingkat);
db::Result<void> hapus_satuan(db::Transaction& tx, std::int32_t id_satuan);

// Sale ---------------------------------------------------------------------------
// faktor_kali of the unit when it is a unit of this drug.
db::Result<std::optional<std::int32_t>> ambil_faktor_kali(db::Executor sql, std::int32_t id_satuan,
                                                          std::string_view id_obat);
// The same with a shared lock, so that a change or removal of the unit waits for the
// transaction.
db::Result<std::optional<std::int32_t>> ambil_faktor_kali_bersama(db::Transaction& tx, std::int32_t id_satuan,
                                                                  std::string_view id_obat);

}  // namespace zenvaro::repository

// SQL of the drug master's vocabularies: classes, categories, unit names, indications.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/kosakata_obat.hpp"

namespace zenvaro::repository {

// Classes -----------------------------------------------------------------------

// Every class by id_golongan.
db::Result<std::vector<model::GolonganObatRow>> daftar_golongan_obat(db::Executor sql);
// The new id_golongan; the name as given.
db::Result<std::int64_t> tambah_golongan_obat(db::Executor sql, std::string_view nama_golongan);

// Categories --------------------------------------------------------------------

// Every category by name.
db::Result<std::vector<model::KategoriObatRow>> daftar_kategori_obat(db::Executor sql);
// The new id_kategori; both texts as given.
db::Result<std::int64_t> tambah_kategori_obat(db::Executor sql, std::string_view nama_kategori,
                                              const std::optional<std::string>& keterangan);

// Unit names --------------------------------------------------------------------

// Active names by name.
db::Result<std::vector<model::MasterSatuanRow>> daftar_master_satuan(db::Executor sql);
db::Result<std::int64_t> tambah_master_satuan(db::Executor sql, std::string_view nama,
                                              const std::optional<std::string>& keterangan);
// A NULL status keeps the stored one.
db::Result<void> update_master_satuan(db::Executor sql, std::int32_t id, std::string_view nama,
                                      const std::optional<std::string>& keterangan,
                                      std::optional<std::int8_t> status_aktif);
db::Result<void> nonaktifkan_master_satuan(db::Executor sql, std::int32_t id);

// Indications -------------------------------------------------------------------

// Active indications by category, then name.
db::Result<std::vector<model::MasterIndikasiRow>> daftar_master_indikasi(db::Executor sql);
// The row whose name the database matches to `nama` (its collation ignores letter case),
// whatever its status, locked until the transaction ends.
db::Result<std::optional<model::MasterIndikasiRow>> kunci_master_indikasi(db::Transaction& tx, std::string_view nama);
// The same row as last committed, without a lock.
db::Result<std::optional<model::MasterIndikasiRow>> baca_master_indikasi(db::Transaction& tx, std::string_view nama);
db::Result<void> aktifkan_master_indikasi(db::Transaction& tx, std::int32_t id_indikasi);
// The new id_indikasi; status 1.
db::Result<std::int64_t> insert_master_indikasi(db::Transaction& tx, std::string_view nama, std::string_view kategori,
                                                const std::optional<std::string>& deskripsi);

}  // namespace zenvaro::repository

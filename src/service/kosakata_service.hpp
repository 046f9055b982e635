// Rules of the drug master's vocabularies: classes, categories, unit names and
// indications. A name is trimmed and refused when blank.
#pragma once

#include <cstdint>
#include <vector>

#include "db/database.hpp"
#include "model/kosakata_obat.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service {

Hasil<std::vector<model::GolonganObatRow>> daftar_golongan_obat(const db::Pool& pool);
// The new id_golongan.
Hasil<std::int64_t> tambah_golongan_obat(const db::Pool& pool, const model::TambahGolonganRequest& req);

Hasil<std::vector<model::KategoriObatRow>> daftar_kategori_obat(const db::Pool& pool);
// The new id_kategori; keterangan as given.
Hasil<std::int64_t> tambah_kategori_obat(const db::Pool& pool, const model::TambahKategoriRequest& req);

Hasil<std::vector<model::MasterSatuanRow>> daftar_master_satuan(const db::Pool& pool);
Hasil<std::int32_t> tambah_master_satuan(const db::Pool& pool, const model::TambahMasterSatuanRequest& req);
Hasil<void> update_master_satuan(const db::Pool& pool, std::int32_t id, const model::UpdateMasterSatuanRequest& req);
Hasil<void> nonaktifkan_master_satuan(const db::Pool& pool, std::int32_t id);

Hasil<std::vector<model::MasterIndikasiRow>> daftar_master_indikasi(const db::Pool& pool);
// The row that stands for the name: added, re-activated or found active. Two additions
// of one new name at once store one row and both answer it.
Hasil<model::MasterIndikasiRow> tambah_master_indikasi(const db::Pool& pool, const model::TambahIndikasiRequest& req);

}  // namespace zenvaro::service

// Stock, batches and stock-taking: the stock-taking, the batch status changes and the
// stock lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/batch_obat.hpp"
#include "repository/batch_repository.hpp"
#include "service/hasil.hpp"
#include "util/describe.hpp"

namespace zenvaro::service {

struct ItemOpnameRequest {
  std::string id_obat;
  std::int32_t id_batch = 0;
  double stok_sistem = 0;  // as the front end showed it; the count is taken against the stored quantity
  double stok_fisik = 0;
  std::optional<std::string> catatan;
};
ZV_DESCRIBE_STRUCT(ItemOpnameRequest, id_obat, id_batch, stok_sistem, stok_fisik, catatan)

struct StokOpnameRequest {
  std::optional<std::string> keterangan;
  std::vector<ItemOpnameRequest> items;
};
ZV_DESCRIBE_STRUCT(StokOpnameRequest, keterangan, items)

struct UpdateBatchStatusDetailRequest {
  std::string status_baru;
  std::string alasan;
};
ZV_DESCRIBE_STRUCT(UpdateBatchStatusDetailRequest, status_baru, alasan)

struct UpdateBatchStatusRequest {
  std::int32_t id_batch = 0;
  std::string status_baru;
};
ZV_DESCRIBE_STRUCT(UpdateBatchStatusRequest, id_batch, status_baru)

struct HariQuery {
  std::optional<std::int32_t> hari;
};
ZV_DESCRIBE_STRUCT(HariQuery, hari)

// Saves a counted stock-taking in one transaction and returns its SOP- number.
Hasil<std::string> simpan_stok_opname(const db::Pool& pool, const StokOpnameRequest& req, std::string_view id_pengguna);

// The detailed status change: reason, status, user and batch checked; the total and the
// stock card follow the crossing of the "aktif" boundary.
Hasil<void> ubah_status_batch_detail(const db::Pool& pool, std::int32_t id_batch,
                                     const UpdateBatchStatusDetailRequest& req, std::string_view id_pengguna);
// The short status change: the same movement without a reason; an unknown batch changes
// nothing and is no failure.
Hasil<void> ubah_status_batch(const db::Pool& pool, const UpdateBatchStatusRequest& req, std::string_view id_pengguna);

Hasil<std::vector<model::KartuStokRow>> ambil_kartu_stok(const db::Pool& pool, std::string_view id_obat);
Hasil<std::vector<model::StokMenipisRow>> daftar_stok_menipis(const db::Pool& pool);
Hasil<std::vector<model::BatchExpiredRow>> daftar_batch_expired(const db::Pool& pool, std::int32_t hari);
Hasil<std::vector<model::BatchKarantinaRow>> daftar_batch_karantina(const db::Pool& pool);
// Nothing when the drug has no batch of that id.
Hasil<std::optional<model::BatchObatResponse>> ambil_batch_detail(const db::Pool& pool, std::string_view id_obat,
                                                                  std::int32_t id_batch);

}  // namespace zenvaro::service

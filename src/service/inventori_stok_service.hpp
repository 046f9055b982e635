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
#include "model/stok.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service {

// Saves a counted stock-taking in one transaction and returns its SOP- number. Every
// line names a batch of its drug (matched as the database compares keys; its rows are
// written under the drug's key as stored); each count is taken against what the batch
// holds, to four decimals, and valued to the cent.
Hasil<std::string> simpan_stok_opname(const db::Pool& pool, const model::StokOpnameRequest& req,
                                      std::string_view id_pengguna);

// The detailed status change: reason, status, user and batch checked; the total and the
// stock card follow the crossing of the "aktif" boundary.
Hasil<void> ubah_status_batch_detail(const db::Pool& pool, std::int32_t id_batch,
                                     const model::UpdateBatchStatusDetailRequest& req, std::string_view id_pengguna);
// The short status change: the same movement without a reason; an unknown batch changes
// nothing and is no failure.
Hasil<void> ubah_status_batch(const db::Pool& pool, const model::UpdateBatchStatusRequest& req,
                              std::string_view id_pengguna);

Hasil<std::vector<model::KartuStokRow>> ambil_kartu_stok(const db::Pool& pool, std::string_view id_obat);
Hasil<std::vector<model::StokMenipisRow>> daftar_stok_menipis(const db::Pool& pool);
Hasil<std::vector<model::BatchExpiredRow>> daftar_batch_expired(const db::Pool& pool, std::int32_t hari);
Hasil<std::vector<model::BatchKarantinaRow>> daftar_batch_karantina(const db::Pool& pool);
// Nothing when the drug has no batch of that id.
Hasil<std::optional<model::BatchObatResponse>> ambil_batch_detail(const db::Pool& pool, std::string_view id_obat,
                                                                  std::int32_t id_batch);

}  // namespace zenvaro::service

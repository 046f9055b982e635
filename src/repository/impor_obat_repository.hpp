// SQL of the drug master import: what the drug master already holds, and the
// multi-row writes of an execution.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/impor_obat.hpp"

namespace zenvaro::repository {

// Rows per multi-row statement: a few hundred, far below the server's 65,535
// placeholders for the widest row (12 of a drug).
inline constexpr std::size_t kBarisPerPernyataan = 500;

// Every drug's id and name, and every unit's barcode that is not blank, trimmed (ids and
// names also in lower case) here rather than by the database, whose TRIM removes only
// spaces. Active and deactivated drugs alike.
db::Result<model::KunciObatTerdaftar> ambil_kunci_obat_terdaftar(db::Executor sql);

// The drugs' rows (stock 0.0, status 1), kBarisPerPernyataan to a statement.
db::Result<void> insert_obat_banyak(db::Transaction& tx, std::span<const model::ObatBaru> rows);
// The units' rows, in their order; the id that the first of them got (each later one's
// id is larger, not necessarily by one).
db::Result<std::int64_t> insert_satuan_banyak(db::Transaction& tx, std::span<const model::SatuanBaru> rows);
// Units from `id_satuan_awal` on, by id: those just written, and any that others wrote
// meanwhile.
db::Result<std::vector<model::SatuanBaruTersimpan>> daftar_satuan_sejak(db::Transaction& tx,
                                                                        std::int64_t id_satuan_awal);
// The price rows (maximum discount 0.0).
db::Result<void> insert_harga_satuan_banyak(db::Transaction& tx, std::span<const model::HargaSatuanBaru> rows);
// Each unit becomes its drug's default purchase unit.
db::Result<void> setel_satuan_beli_default(db::Transaction& tx, std::span<const std::int32_t> id_satuan);

}  // namespace zenvaro::repository

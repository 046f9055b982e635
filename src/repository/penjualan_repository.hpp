// SQL of the sale: the batches a cart may take, the sale's rows, and the receipt.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/nota_penjualan.hpp"
#include "model/penjualan.hpp"

namespace zenvaro::repository {

// The ids of the drugs' active batches with stock, earliest expiry first (then id_batch).
// A plain read: the caller holds the drugs' locks, under which no other writer changes
// their batches.
db::Result<std::vector<std::int32_t>> daftar_batch_fefo(db::Transaction& tx, std::span<const std::string> id_obat);

db::Result<void> simpan_header_penjualan(db::Transaction& tx, const model::PenjualanBaru& h);

// One detail row: the line's share of one batch.
db::Result<void> simpan_detail_penjualan(db::Transaction& tx, std::string_view nomor_nota,
                                         const model::CartItemRequest& item, const model::AlokasiBatch& a);

// The sale with its returns summed and its lines (those whose drug, unit and batch
// rows still exist); nothing when no sale has the number.
db::Result<std::optional<model::NotaPenjualanResponse>> ambil_nota_penjualan(db::Executor sql, std::string_view nomor_nota);

}  // namespace zenvaro::repository

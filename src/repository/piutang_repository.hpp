// SQL of receivables: the list, the sale a payment is for and what it was lowered by,
// the payment row and the sale's status.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/piutang.hpp"

namespace zenvaro::repository {

// Completed sales that are unpaid or were sold on credit, with their payments and the
// returns set against them summed (no grouping, so any SQL mode runs it); by due date
// (none first), then newest first.
db::Result<std::vector<model::PiutangRow>> daftar_piutang(db::Executor sql);

// The sale of that number, locked for update: payments and returns of one sale run one
// after the other from here on.
db::Result<std::optional<model::NotaPiutang>> kunci_nota_piutang(db::Transaction& tx, std::string_view nomor_nota);
// The sale's payments and its returns set against the receivable, summed. Plain reads
// under the sale's lock.
db::Result<model::PelunasanNota> ambil_pelunasan_nota(db::Transaction& tx, std::string_view nomor_nota);

db::Result<void> simpan_pembayaran_piutang(db::Transaction& tx, const model::PembayaranPiutangBaru& p);
db::Result<void> lunaskan_penjualan(db::Transaction& tx, std::string_view nomor_nota);

}  // namespace zenvaro::repository

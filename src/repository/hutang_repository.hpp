// SQL of payables: the open payables, a receipt's payments, and what a payment reads and
// writes inside its transaction (the account is read by keuangan_repository, the entry
// posted by the journal service).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/hutang.hpp"

namespace zenvaro::repository {

// Receipts on credit, not "lunas", with more than 0.001 left, whose supplier has a row;
// by due date. No limit.
db::Result<std::vector<model::HutangRow>> daftar_hutang(db::Executor sql);

// The payments of the receipt whose account and user have rows, newest first. No limit.
db::Result<std::vector<model::RiwayatBayarHutangRow>> daftar_riwayat_bayar_hutang(db::Executor sql,
                                                                                  std::string_view nomor_penerimaan);

// The receipt, locked FOR UPDATE until the transaction ends; nothing when there is none.
db::Result<std::optional<model::PenerimaanHutangTerkunci>> kunci_penerimaan_hutang(db::Transaction& tx,
                                                                                  std::string_view nomor_penerimaan);

// The sum of the receipt's payments, 0 without any. A plain read: the receipt's lock
// keeps payments of one receipt apart, and a locking read here would lock gaps of the
// payments' index that payments of other receipts insert into.
db::Result<double> total_dibayar_hutang(db::Transaction& tx, std::string_view nomor_penerimaan);

db::Result<void> setel_status_pembayaran(db::Transaction& tx, std::string_view nomor_penerimaan,
                                         std::string_view status);

db::Result<void> simpan_pembayaran_hutang(db::Transaction& tx, const model::PembayaranHutangBaru& bayar);

}  // namespace zenvaro::repository

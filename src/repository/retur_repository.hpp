// SQL of sales returns: the sale as a return reads it and the return's rows.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/retur.hpp"

// What the returns of one sale (the statement's first parameter) took back per drug and
// batch, joined to the sale's lines `d`; the receipt and the return read it alike.
#define ZV_SQL_RETUR_PER_OBAT_BATCH                                                                    \
  "LEFT JOIN (SELECT dr.id_obat, dr.id_batch, SUM(dr.jumlah) AS jumlah_diretur "                       \
  "FROM detail_retur_penjualan dr JOIN retur_penjualan r ON r.nomor_retur_jual = dr.nomor_retur_jual " \
  "WHERE r.nomor_nota = ? GROUP BY dr.id_obat, dr.id_batch) rr "                                       \
  "ON rr.id_obat = d.id_obat AND rr.id_batch = d.id_batch "

namespace zenvaro::repository {

// The sale's header, locked until the transaction ends; nothing when no sale has it.
db::Result<std::optional<model::HeaderNotaReturRow>> kunci_header_nota_retur(db::Transaction& tx,
                                                                            std::string_view nomor_nota);

// The nota's sold lines in the database's order, with what its returns took. A plain
// read: the caller holds the sale's lock, which every return of it takes first.
db::Result<std::vector<model::DetailNotaReturRow>> ambil_detail_nota_retur(db::Transaction& tx,
                                                                          std::string_view nomor_nota);

db::Result<void> simpan_header_retur(db::Transaction& tx, const model::ReturBaru& h);
db::Result<void> simpan_detail_retur(db::Transaction& tx, const model::DetailReturBaru& d);

}  // namespace zenvaro::repository

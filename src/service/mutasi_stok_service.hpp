// The stock module: every stock movement goes through it, on the caller's transaction.
//
//   return db::dalam_transaksi(pool, [&](db::Transaction& tx) -> Hasil<T> {
//     ZV_TRY(auto batches, repository::kunci_stok(tx, drugs, batch_ids));  // before any stock read or write
//     ... counterpart rows, the document number ...
//     ZV_TRY_VOID(service::stok::tambah_stok(tx, batch, qty, false, std::nullopt, mutasi));  // one writer per movement
//     ... the journal last ...
//   });
//
// A drug's stok_sekarang is the sum of sisa_stok over its batches that count (status
// "aktif" and status_aktif 1); every writer keeps that, and ends with its card row. The
// quantities are base units to four decimals: each writer rounds what it is given
// (uang::kuantitas), so what the caller stores on its line, rounded the same way, is what
// the batch, the total and the card move by. A batch or drug row that is gone under the
// caller's locks is refused with the rule's text ("Batch ID {} tidak ditemukan", "Data
// obat {} tidak ditemukan").
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "db/database.hpp"
#include "model/stok.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service::stok {

// The locked batch's current quantity (after the transaction's own writes).
Hasil<double> sisa_stok_terkunci(db::Transaction& tx, std::int32_t id_batch);

// The sale's deduction from a locked batch: only while the batch is "aktif" and holds
// `jumlah`; false (and nothing written) otherwise. The total drops by the same, the
// card row ("penjualan") carries the batch's new quantity.
Hasil<bool> kurangi_stok_penjualan(db::Transaction& tx, const model::BatchTerkunci& batch, double jumlah,
                                   const model::Mutasi& mutasi);

// A raise of a locked batch (a return, a receipt). The total rises by `jumlah` when the
// batch counts; with `aktifkan` (a receipt's refill) the batch becomes "aktif" with
// status_aktif 1, and a batch that did not count first brings its earlier quantity back
// into the total with a "penyesuaian" card row ("Status batch diubah (karantina ->
// aktif): {keterangan}", the movement's reference), then takes the raise. `harga`
// overwrites the batch's cost, margin and price.
Hasil<void> tambah_stok(db::Transaction& tx, const model::BatchTerkunci& batch, double jumlah, bool aktifkan,
                        const std::optional<model::HargaBatch>& harga, const model::Mutasi& mutasi);

// The stock-taking's set-to-count: the batch holds `stok_fisik`, the drug's total is
// recomputed from its batches, the card row shows `masuk`/`keluar`.
Hasil<void> setel_stok_opname(db::Transaction& tx, const model::BatchTerkunci& batch, double stok_fisik, double masuk,
                              double keluar, const model::Mutasi& mutasi);

// The status change of a locked batch: the total loses the batch's quantity (never
// below 0) when it stops counting and regains it when it starts; one card row with the
// crossing's quantity.
Hasil<void> ubah_status_batch(db::Transaction& tx, const model::BatchTerkunci& batch, std::string_view status_baru,
                              std::string_view alasan, std::string_view id_pengguna);

}  // namespace zenvaro::service::stok

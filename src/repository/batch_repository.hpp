// The statements of batches, the drug's stock total and the stock card. Stock moves only
// through the stock module (service/mutasi_stok_service.hpp), which combines these on the
// caller's transaction; callers lock with kunci_stok first.
//
// A drug's stok_sekarang is the sum of sisa_stok over its batches that count (status
// "aktif" and status_aktif 1).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/batch_obat.hpp"
#include "model/stok.hpp"

namespace zenvaro::repository {

// Locks the drug rows (ascending id_obat), then the batch rows (ascending id_batch), and
// returns the batches found, in id_batch order. Ids may repeat; a missing row is simply
// not returned. Call it before reading or writing any of those rows.
db::Result<std::vector<model::BatchTerkunci>> kunci_stok(db::Transaction& tx, std::span<const std::string> id_obat,
                                                         std::span<const std::int32_t> id_batch);

// The batch row again, under the lock the caller holds: current, own writes included.
db::Result<std::optional<model::BatchTerkunci>> baca_batch_terkunci(db::Transaction& tx, std::int32_t id_batch);

// A batch's drug as stored, read without a lock (it never changes); lets a caller that
// knows only the batch lock its drug first.
db::Result<std::optional<std::string>> id_obat_batch(db::Transaction& tx, std::int32_t id_batch);

// Inserts the card row; false when its balance's source row (the drug, or for a sale the
// batch) is missing and nothing was inserted.
db::Result<bool> catat_kartu_stok(db::Transaction& tx, const model::KartuStokBaru& kartu);

// sisa_stok - jumlah while the batch is "aktif" and holds `jumlah`; false otherwise.
db::Result<bool> kurangi_sisa_batch_aktif(db::Transaction& tx, std::int32_t id_batch, double jumlah);
// sisa_stok + jumlah; with `harga` its cost, margin and price; with `aktifkan` "aktif" and
// status_aktif 1.
db::Result<void> tambah_sisa_batch(db::Transaction& tx, std::int32_t id_batch, double jumlah,
                                   const std::optional<model::HargaBatch>& harga, bool aktifkan);
db::Result<void> setel_sisa_batch(db::Transaction& tx, std::int32_t id_batch, double sisa_stok);
db::Result<void> setel_status_batch(db::Transaction& tx, std::int32_t id_batch, std::string_view status_batch);

// stok_sekarang + jumlah (negative to lower it).
db::Result<void> ubah_stok_obat(db::Transaction& tx, std::string_view id_obat, double jumlah);
// stok_sekarang - jumlah, never below 0.
db::Result<void> kurangi_stok_obat_berbatas(db::Transaction& tx, std::string_view id_obat, double jumlah);
// stok_sekarang from the drug's batches that count, read with locks.
db::Result<void> hitung_ulang_stok_obat(db::Transaction& tx, std::string_view id_obat);

// A goods receipt's new batch: created empty and "aktif"; fill it through the stock module.
db::Result<std::int32_t> buat_batch(db::Transaction& tx, const model::BatchBaru& batch);
// The id of the drug's batch with that number, locked; the drug must be locked first.
db::Result<std::optional<std::int32_t>> cari_batch_bernomor(db::Transaction& tx, std::string_view id_obat,
                                                            std::string_view nomor_batch);

// Stock-taking records -----------------------------------------------------------

db::Result<void> simpan_detail_opname(db::Transaction& tx, const model::DetailOpnameBaru& detail);
db::Result<void> simpan_header_opname(db::Transaction& tx, std::string_view nomor_opname, std::string_view id_pengguna,
                                      double total_selisih_nominal, const std::optional<std::string>& keterangan);

// Whether a user row has that id.
db::Result<bool> pengguna_ada(db::Transaction& tx, std::string_view id_pengguna);

// Lists --------------------------------------------------------------------------

// The drug's 100 newest card rows, newest first.
db::Result<std::vector<model::KartuStokRow>> ambil_kartu_stok(db::Executor sql, std::string_view id_obat);
// Active drugs at or below their minimum, lowest stock first.
db::Result<std::vector<model::StokMenipisRow>> daftar_stok_menipis(db::Executor sql);
// "aktif" batches with stock that expire within `hari` days of the database's today.
db::Result<std::vector<model::BatchExpiredRow>> daftar_batch_expired(db::Executor sql, std::int32_t hari);
// Batches out of sale, by status, then expiry.
db::Result<std::vector<model::BatchKarantinaRow>> daftar_batch_karantina(db::Executor sql);
// One batch of one drug.
db::Result<std::optional<model::BatchObatResponse>> ambil_batch_detail(db::Executor sql, std::string_view id_obat,
                                                                       std::int32_t id_batch);

}  // namespace zenvaro::repository

// Batches, the drug's stock total and the stock card.
//
// Every stock movement goes through this module, on the caller's transaction:
//
//   ZV_TRY(auto tx, pool.begin());
//   ZV_TRY(auto batches, repository::kunci_stok(tx, drugs, batch_ids));  // before any stock read or write
//   ... counterpart rows, the document number ...
//   ZV_TRY_VOID(repository::tambah_stok(tx, batch, qty, mutasi));         // one writer per movement
//   ... the journal last, commit ...
//
// A drug's stok_sekarang is the sum of sisa_stok over its batches that count (status
// "aktif" and status_aktif 1); every writer keeps that, and ends with its card row.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/columns.hpp"
#include "db/database.hpp"
#include "model/batch_obat.hpp"
#include "util/describe.hpp"

namespace zenvaro::repository {

inline constexpr std::string_view kStatusAktif = "aktif";
inline constexpr std::string_view kStatusKarantina = "karantina";
inline constexpr std::string_view kStatusReturSupplier = "retur_supplier";
inline constexpr std::string_view kStatusDimusnahkan = "dimusnahkan";

// A batch row as locked by kunci_stok. Its figures are those of the lock; the writers
// read the row again under the lock, so the caller's own earlier writes count.
struct BatchTerkunci {
  std::int32_t id_batch = 0;
  std::string id_obat;
  db::Angka sisa_stok;
  std::string status_batch;
  std::int64_t status_aktif = 0;
  db::Angka harga_beli_satuan_dasar;  // NULL reads 0
};
ZV_DESCRIBE_STRUCT(BatchTerkunci, id_batch, id_obat, sisa_stok, status_batch, status_aktif, harga_beli_satuan_dasar)

// Whether the batch's quantity belongs in its drug's total.
bool dihitung(std::string_view status_batch, std::int64_t status_aktif);
inline bool dihitung(const BatchTerkunci& b) { return dihitung(b.status_batch, b.status_aktif); }

// Locks the drug rows (ascending id_obat), then the batch rows (ascending id_batch), and
// returns the batches found, in id_batch order. Ids may repeat; a missing row is simply
// not returned. Call it before reading or writing any of those rows.
db::Result<std::vector<BatchTerkunci>> kunci_stok(db::Transaction& tx, std::span<const std::string> id_obat,
                                                  std::span<const std::int32_t> id_batch);

// The batch of `id_batch` among `locked`, or null.
const BatchTerkunci* cari_terkunci(std::span<const BatchTerkunci> locked, std::int32_t id_batch);

// The locked batch's current quantity (after the transaction's own writes).
db::Result<double> sisa_stok_terkunci(db::Transaction& tx, std::int32_t id_batch);

// A batch's drug, read without a lock (it never changes); lets a caller that knows only
// the batch lock its drug first.
db::Result<std::optional<std::string>> id_obat_batch(db::Transaction& tx, std::int32_t id_batch);

// The card row of a movement; its saldo_akhir is read by the insert itself, from the
// drug's total, or for a sale from the batch's quantity.
struct KartuStokBaru {
  std::string_view id_obat;
  std::int32_t id_batch = 0;
  std::string_view jenis_mutasi;
  std::string_view nomor_referensi;
  double masuk = 0;
  double keluar = 0;
  std::string_view keterangan;
  std::string_view id_pengguna;
  bool saldo_dari_batch = false;
};
db::Result<void> catat_kartu_stok(db::Transaction& tx, const KartuStokBaru& kartu);

// Who and why, for the card row of a writer.
struct Mutasi {
  std::string_view jenis_mutasi;
  std::string_view nomor_referensi;
  std::string_view keterangan;
  std::string_view id_pengguna;
};

// The sale's deduction from a locked batch: only while the batch is "aktif" and holds
// `jumlah`; false (and nothing written) otherwise. The total drops by the same, the
// card row ("penjualan") carries the batch's new quantity.
db::Result<bool> kurangi_stok_penjualan(db::Transaction& tx, const BatchTerkunci& batch, double jumlah,
                                        const Mutasi& mutasi);

// New prices of a goods-receipt refill.
struct HargaBatch {
  double harga_beli_satuan_dasar = 0;
  double margin_persen = 0;
  double harga_jual_satuan_dasar = 0;
};

// A raise of a locked batch (a return, a receipt). The total rises by `jumlah` when the
// batch counts; with `aktifkan` (a receipt's refill) the batch becomes "aktif" with
// status_aktif 1, and a batch that did not count brings its earlier quantity back into
// the total as well. `harga` overwrites the batch's cost, margin and price.
db::Result<void> tambah_stok(db::Transaction& tx, const BatchTerkunci& batch, double jumlah, bool aktifkan,
                             const std::optional<HargaBatch>& harga, const Mutasi& mutasi);

// A goods receipt's new batch: created empty and "aktif"; fill it with tambah_stok.
struct BatchBaru {
  std::string_view id_obat;
  std::string_view nomor_batch;
  std::string_view tanggal_kadaluarsa;  // "%Y-%m-%d"
  std::optional<std::string_view> nomor_faktur_penerimaan;
};
db::Result<std::int32_t> buat_batch(db::Transaction& tx, const BatchBaru& batch);
// The id of the drug's batch with that number, locked; the drug must be locked first.
db::Result<std::optional<std::int32_t>> cari_batch_bernomor(db::Transaction& tx, std::string_view id_obat,
                                                            std::string_view nomor_batch);

// The stock-taking's set-to-count: the batch holds `stok_fisik`, the drug's total is
// recomputed from its batches, the card row shows `masuk`/`keluar`.
db::Result<void> setel_stok_opname(db::Transaction& tx, const BatchTerkunci& batch, double stok_fisik, double masuk,
                                   double keluar, const Mutasi& mutasi);

// The status change of a locked batch: the total loses the batch's quantity (never
// below 0) when it stops counting and regains it when it starts; one card row with the
// crossing's quantity.
db::Result<void> ubah_status_batch(db::Transaction& tx, const BatchTerkunci& batch, std::string_view status_baru,
                                   std::string_view alasan, std::string_view id_pengguna);

// Stock-taking records -----------------------------------------------------------

struct DetailOpnameBaru {
  std::string_view nomor_opname;
  std::string_view id_obat;
  std::int32_t id_batch = 0;
  double stok_sistem = 0;
  double stok_fisik = 0;
  double selisih = 0;
  double harga_beli_satuan_dasar = 0;
  double selisih_nominal = 0;
  std::optional<std::string_view> catatan;
};
db::Result<void> simpan_detail_opname(db::Transaction& tx, const DetailOpnameBaru& detail);
db::Result<void> simpan_header_opname(db::Transaction& tx, std::string_view nomor_opname, std::string_view id_pengguna,
                                      double total_selisih_nominal, const std::optional<std::string>& keterangan);

// Whether a user row has that id (read on the caller's transaction).
db::Result<bool> pengguna_ada(db::Transaction& tx, std::string_view id_pengguna);

// Lists --------------------------------------------------------------------------

struct KartuStokRow {
  std::int64_t id_kartu = 0;
  std::string id_obat;
  std::optional<std::string> nama_obat;
  std::optional<std::string> nomor_batch;
  std::string tanggal_waktu;  // "%Y-%m-%d %H:%i"
  std::string jenis_mutasi;
  std::string nomor_referensi;
  db::Angka masuk;
  db::Angka keluar;
  db::Angka saldo_akhir;
  std::optional<std::string> keterangan;
  std::string id_pengguna;
};
ZV_DESCRIBE_STRUCT(KartuStokRow, id_kartu, id_obat, nama_obat, nomor_batch, tanggal_waktu, jenis_mutasi,
                   nomor_referensi, masuk, keluar, saldo_akhir, keterangan, id_pengguna)

struct StokMenipisRow {
  std::string id_obat;
  std::string nama_obat;
  db::Angka stok_sekarang;
  db::Angka stok_minimal;
  std::string satuan_dasar;
};
ZV_DESCRIBE_STRUCT(StokMenipisRow, id_obat, nama_obat, stok_sekarang, stok_minimal, satuan_dasar)

struct BatchExpiredRow {
  std::int32_t id_batch = 0;
  std::string id_obat;
  std::string nama_obat;
  std::string nomor_batch;
  db::Angka sisa_stok;
  std::string tanggal_kadaluarsa;  // "%Y-%m-%d"
  std::int64_t sisa_hari = 0;
};
ZV_DESCRIBE_STRUCT(BatchExpiredRow, id_batch, id_obat, nama_obat, nomor_batch, sisa_stok, tanggal_kadaluarsa, sisa_hari)

struct BatchKarantinaRow {
  std::int32_t id_batch = 0;
  std::string id_obat;
  std::string nama_obat;
  std::string nomor_batch;
  std::string tanggal_kadaluarsa;  // "%Y-%m-%d"
  db::Angka sisa_stok;
  db::Angka harga_beli_satuan_dasar;
  db::Angka nilai_hpp_total;
  std::string status_batch;
  std::optional<std::string> nomor_faktur_penerimaan;
};
ZV_DESCRIBE_STRUCT(BatchKarantinaRow, id_batch, id_obat, nama_obat, nomor_batch, tanggal_kadaluarsa, sisa_stok,
                   harga_beli_satuan_dasar, nilai_hpp_total, status_batch, nomor_faktur_penerimaan)

// The drug's 100 newest card rows, newest first.
db::Result<std::vector<KartuStokRow>> ambil_kartu_stok(db::Executor sql, std::string_view id_obat);
// Active drugs at or below their minimum, lowest stock first.
db::Result<std::vector<StokMenipisRow>> daftar_stok_menipis(db::Executor sql);
// "aktif" batches with stock that expire within `hari` days of the database's today.
db::Result<std::vector<BatchExpiredRow>> daftar_batch_expired(db::Executor sql, std::int32_t hari);
// Batches out of sale, by status, then expiry.
db::Result<std::vector<BatchKarantinaRow>> daftar_batch_karantina(db::Executor sql);
// One batch of one drug.
db::Result<std::optional<model::BatchObatResponse>> ambil_batch_detail(db::Executor sql, std::string_view id_obat,
                                                                       std::int32_t id_batch);

}  // namespace zenvaro::repository

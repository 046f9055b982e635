// Stock: batches as the stock module locks them, its write records, the bodies and
// answers of the stock-taking and the batch status changes, the stock card and the
// stock lists.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/columns.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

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

// The batch of `id_batch` among `locked`, or null.
const BatchTerkunci* cari_terkunci(std::span<const BatchTerkunci> locked, std::int32_t id_batch);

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

// Who and why, for the card row of a writer.
struct Mutasi {
  std::string_view jenis_mutasi;
  std::string_view nomor_referensi;
  std::string_view keterangan;
  std::string_view id_pengguna;
};

// New prices of a goods-receipt refill.
struct HargaBatch {
  double harga_beli_satuan_dasar = 0;
  double margin_persen = 0;
  double harga_jual_satuan_dasar = 0;
};

// A goods receipt's new batch: created empty and "aktif"; fill it with tambah_stok.
struct BatchBaru {
  std::string_view id_obat;
  std::string_view nomor_batch;
  std::string_view tanggal_kadaluarsa;  // "%Y-%m-%d"
  std::optional<std::string_view> nomor_faktur_penerimaan;
};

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

// Stock-taking and status changes ----------------------------------------------------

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

struct OpnameResponse {
  std::string nomor_opname;
  std::string pesan;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(OpnameResponse, nomor_opname, pesan, success)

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

// Lists ---------------------------------------------------------------------------

// Query of the expiring-batch list: days to look ahead, 90 when absent.
struct HariQuery {
  std::optional<std::int32_t> hari;
};
ZV_DESCRIBE_STRUCT(HariQuery, hari)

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

}  // namespace zenvaro::model

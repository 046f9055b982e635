/*
 * Writes stock movements on a transaction that the caller opens and commits. A movement goes in
 * one direction: the batch row, then the drug's total, then the stock card, because a card row
 * normally takes its balance from the total and must find it already moved. Two helpers serve the
 * writers, one reading a batch or refusing when its row is gone, the other writing the card row or
 * refusing when it was not written. Errors and refusals return early and leave the caller to end
 * the transaction.
 */
#include "service/mutasi_stok_service.hpp"

#include <fmt/format.h>

#include "repository/batch_repository.hpp"
#include "util/uang.hpp"

namespace zenvaro::service::stok {

namespace {

std::string pesan_batch_tidak_ada(std::int32_t id_batch) { return fmt::format("Batch ID {} tidak ditemukan", id_batch); }

// Turns a missing row into a refusal, so callers hold a real batch and need no empty check of
// their own.
Hasil<model::BatchTerkunci> baca_terkunci(db::Transaction& tx, std::int32_t id_batch) {
  ZV_TRY(auto row, repository::baca_batch_terkunci(tx, id_batch));
  if (!row) return ditolak(pesan_batch_tidak_ada(id_batch));
  return std::move(*row);
}

// A false from the repository means no row was written. The row that should have supplied the
// balance picks the text: the batch when saldo_dari_batch is set, otherwise the drug.
Hasil<void> catat_kartu(db::Transaction& tx, const model::KartuStokBaru& k) {
  ZV_TRY(const bool dicatat, repository::catat_kartu_stok(tx, k));
  if (dicatat) return {};
  if (k.saldo_dari_batch) return ditolak(pesan_batch_tidak_ada(k.id_batch));
  return ditolak(fmt::format("Data obat {} tidak ditemukan", k.id_obat));
}

// The card row of a movement of `b`, its balance from the drug's total.
model::KartuStokBaru kartu(const model::BatchTerkunci& b, const model::Mutasi& m, double masuk, double keluar) {
  return {.id_obat = b.id_obat,
          .id_batch = b.id_batch,
          .jenis_mutasi = m.jenis_mutasi,
          .nomor_referensi = m.nomor_referensi,
          .masuk = masuk,
          .keluar = keluar,
          .keterangan = m.keterangan,
          .id_pengguna = m.id_pengguna};
}

// Any other status, a return to "aktif" included, is recorded as an adjustment.
std::string_view jenis_mutasi_status(std::string_view status_baru) {
  if (status_baru == model::kStatusReturSupplier) return "retur_beli";
  if (status_baru == model::kStatusDimusnahkan) return "pemusnahan";
  return "penyesuaian";
}

}  // namespace

Hasil<double> sisa_stok_terkunci(db::Transaction& tx, std::int32_t id_batch) {
  ZV_TRY(auto b, baca_terkunci(tx, id_batch));
  return b.sisa_stok.nilai;
}

Hasil<bool> kurangi_stok_penjualan(db::Transaction& tx, const model::BatchTerkunci& batch, double jumlah_diminta,
                                   const model::Mutasi& m) {
  const double jumlah = uang::kuantitas(jumlah_diminta);
  // Check and deduction are one repository call, so a false leaves before the total or the card is
  // touched.
  ZV_TRY(const bool dikurangi, repository::kurangi_sisa_batch_aktif(tx, batch.id_batch, jumlah));
  if (!dikurangi) return false;
  ZV_TRY_VOID(repository::ubah_stok_obat(tx, batch.id_obat, -jumlah));
  auto k = kartu(batch, m, 0, jumlah);
  k.saldo_dari_batch = true;  // a sale's row carries the batch's own balance
  ZV_TRY_VOID(catat_kartu(tx, k));
  return true;
}

Hasil<void> tambah_stok(db::Transaction& tx, const model::BatchTerkunci& batch, double jumlah_diminta, bool aktifkan,
                        const std::optional<model::HargaBatch>& harga, const model::Mutasi& m) {
  const double jumlah = uang::kuantitas(jumlah_diminta);
  // Read again because the caller's copy may carry only the two ids, or be older than an earlier
  // movement of the same transaction.
  ZV_TRY(const auto kini, baca_terkunci(tx, batch.id_batch));
  const bool menghitung = model::dihitung(kini);
  // Example: a batch in "karantina" holds 10 and takes 5 with aktifkan. The total first rises by
  // 10 with a card row of 10, then by 5 with a card row of 5, and the batch ends at 15.
  if (!menghitung && aktifkan) {
    // The batch counts again: its earlier quantity joins the total first, on a card row
    // of its own, so that the card adds up to the total.
    const double sebelumnya = uang::kuantitas(kini.sisa_stok);
    ZV_TRY_VOID(repository::ubah_stok_obat(tx, kini.id_obat, sebelumnya));
    const auto keterangan = fmt::format("Status batch diubah ({} -> {}): {}", kini.status_batch,
                                        model::kStatusAktif, m.keterangan);
    ZV_TRY_VOID(catat_kartu(tx, kartu(kini,
                                      {.jenis_mutasi = "penyesuaian",
                                       .nomor_referensi = m.nomor_referensi,
                                       .keterangan = keterangan,
                                       .id_pengguna = m.id_pengguna},
                                      sebelumnya, 0)));
  }
  ZV_TRY_VOID(repository::tambah_sisa_batch(tx, kini.id_batch, jumlah, harga, aktifkan));
  // A batch that neither counts nor is activated still grows and gets its card row, but the total
  // stays.
  if (menghitung || aktifkan) ZV_TRY_VOID(repository::ubah_stok_obat(tx, kini.id_obat, jumlah));
  return catat_kartu(tx, kartu(kini, m, jumlah, 0));
}

Hasil<void> setel_stok_opname(db::Transaction& tx, const model::BatchTerkunci& batch, double stok_fisik, double masuk,
                              double keluar, const model::Mutasi& m) {
  ZV_TRY_VOID(repository::setel_sisa_batch(tx, batch.id_batch, uang::kuantitas(stok_fisik)));
  // Must follow the write of the counted quantity, since the sum is taken from the batches as they
  // now stand.
  ZV_TRY_VOID(repository::hitung_ulang_stok_obat(tx, batch.id_obat));
  return catat_kartu(tx, kartu(batch, m, uang::kuantitas(masuk), uang::kuantitas(keluar)));
}

Hasil<void> ubah_status_batch(db::Transaction& tx, const model::BatchTerkunci& batch, std::string_view status_baru,
                              std::string_view alasan, std::string_view id_pengguna) {
  // Read before the status is written: the old status is needed below for the comparison and for
  // the card's text.
  ZV_TRY(const auto kini, baca_terkunci(tx, batch.id_batch));
  ZV_TRY_VOID(repository::setel_status_batch(tx, kini.id_batch, status_baru));

  const bool dulu = model::dihitung(kini);
  const bool nanti = model::dihitung(status_baru, kini.status_aktif);
  // The one quantity that the total and the card move by.
  const double jumlah = uang::kuantitas(kini.sisa_stok);
  double masuk = 0, keluar = 0;
  if (dulu && !nanti) {
    keluar = jumlah;
    ZV_TRY_VOID(repository::kurangi_stok_obat_berbatas(tx, kini.id_obat, jumlah));
  } else if (!dulu && nanti) {
    masuk = jumlah;
    ZV_TRY_VOID(repository::ubah_stok_obat(tx, kini.id_obat, jumlah));
  }
  const auto referensi = fmt::format("BATCH-{}", kini.id_batch);
  const auto keterangan = fmt::format("Status batch diubah ({} -> {}): {}", kini.status_batch, status_baru, alasan);
  // Written even when the batch counts neither before nor after, as from "karantina" to destroyed;
  // masuk and keluar are then both 0 and the row records only the change.
  return catat_kartu(tx, kartu(kini,
                               {.jenis_mutasi = jenis_mutasi_status(status_baru),
                                .nomor_referensi = referensi,
                                .keterangan = keterangan,
                                .id_pengguna = id_pengguna},
                               masuk, keluar));
}

}  // namespace zenvaro::service::stok

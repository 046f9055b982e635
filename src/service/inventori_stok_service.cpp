#include "service/inventori_stok_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "service/jurnal_service.hpp"
#include "service/mutasi_stok_service.hpp"
#include "repository/jurnal_repository.hpp"
#include "repository/nomor_dokumen_repository.hpp"
#include "util/text.hpp"

namespace zenvaro::service {

namespace repo = repository;

namespace {

constexpr std::array<std::string_view, 4> kStatusBatch{model::kStatusAktif, model::kStatusKarantina,
                                                       model::kStatusDimusnahkan, model::kStatusReturSupplier};

bool status_sah(std::string_view s) { return std::ranges::find(kStatusBatch, s) != kStatusBatch.end(); }

std::string pesan_batch_tidak_ditemukan(std::int32_t id_batch) { return fmt::format("Batch ID {} tidak ditemukan", id_batch); }

// Fixed accounts of the stock-taking entry.
constexpr std::string_view kAkunPersediaan = "114010";
constexpr std::string_view kAkunSelisihLebih = "420020";
constexpr std::string_view kAkunSelisihKurang = "520010";

model::JurnalBaru jurnal_opname(const std::string& nomor, double total, std::string_view id_pengguna) {
  model::JurnalBaru j{.nomor_bukti = nomor,
                      .keterangan = fmt::format("PENYESUAIAN STOK OPNAME FISIK {}", nomor),
                      .id_pengguna = std::string(id_pengguna),
                      .items = {}};
  if (total > 0) {
    j.items = {{std::string(kAkunPersediaan), total, 0}, {std::string(kAkunSelisihLebih), 0, total}};
  } else {
    j.items = {{std::string(kAkunSelisihKurang), -total, 0}, {std::string(kAkunPersediaan), 0, -total}};
  }
  return j;
}

// The status movement on a transaction whose user check is done. False when no batch has the id.
Hasil<bool> pindahkan_status(db::Transaction& tx, std::int32_t id_batch, std::string_view status_baru,
                             std::string_view alasan, std::string_view id_pengguna) {
  // The drug is locked before the batch, so its id is read first; it never changes.
  ZV_TRY(auto id_obat, repo::id_obat_batch(tx, id_batch));
  if (!id_obat) return false;
  const std::array<std::string, 1> obat{*id_obat};
  const std::array<std::int32_t, 1> batch{id_batch};
  ZV_TRY(auto locked, repo::kunci_stok(tx, obat, batch));
  const auto* b = model::cari_terkunci(locked, id_batch);
  if (!b) return false;
  ZV_TRY_VOID(stok::ubah_status_batch(tx, *b, status_baru, alasan, id_pengguna));
  return true;
}

}  // namespace

Hasil<std::string> simpan_stok_opname(const db::Pool& pool, const StokOpnameRequest& req, std::string_view id_pengguna) {
  if (req.items.empty()) return ditolak("Daftar item stok opname tidak boleh kosong");
  for (const auto& item : req.items)
    if (item.stok_fisik < 0)
      return ditolak(fmt::format("Stok fisik obat {} tidak boleh bernilai negatif ({})", item.id_obat,
                                 text::angka_pesan(item.stok_fisik)));

  ZV_TRY(auto tx, pool.begin());
  std::vector<std::string> obat;
  std::vector<std::int32_t> batch;
  for (const auto& item : req.items) {
    obat.push_back(item.id_obat);
    batch.push_back(item.id_batch);
  }
  ZV_TRY(auto locked, repo::kunci_stok(tx, obat, batch));
  // Every line names a batch of its own drug, or nothing is written.
  for (const auto& item : req.items) {
    const auto* b = model::cari_terkunci(locked, item.id_batch);
    if (!b || b->id_obat != item.id_obat) return ditolak(pesan_batch_tidak_ditemukan(item.id_batch));
  }

  ZV_TRY(auto nomor, repo::buat_nomor_dokumen(tx, repo::JenisDokumen::StokOpname, repo::awalan_harian("SOP-")));
  const auto keterangan_kartu = fmt::format("Penyesuaian Fisik Stok Opname ({})", nomor);

  double total = 0;
  for (const auto& item : req.items) {
    const auto& b = *model::cari_terkunci(locked, item.id_batch);
    // Counted against what the batch holds now, an earlier line of this count included.
    ZV_TRY(const double tersimpan, stok::sisa_stok_terkunci(tx, b.id_batch));
    const double selisih = item.stok_fisik - tersimpan;
    const double harga = b.harga_beli_satuan_dasar;
    const double nominal = selisih * harga;
    total += nominal;
    ZV_TRY_VOID(repo::simpan_detail_opname(tx, {.nomor_opname = nomor,
                                                .id_obat = item.id_obat,
                                                .id_batch = item.id_batch,
                                                .stok_sistem = tersimpan,
                                                .stok_fisik = item.stok_fisik,
                                                .selisih = selisih,
                                                .harga_beli_satuan_dasar = harga,
                                                .selisih_nominal = nominal,
                                                .catatan = item.catatan}));
    ZV_TRY_VOID(stok::setel_stok_opname(tx, b, item.stok_fisik, std::max(selisih, 0.0), selisih < 0 ? -selisih : 0.0,
                                        {.jenis_mutasi = "stok_opname",
                                         .nomor_referensi = nomor,
                                         .keterangan = keterangan_kartu,
                                         .id_pengguna = id_pengguna}));
  }

  ZV_TRY_VOID(repo::simpan_header_opname(tx, nomor, id_pengguna, total, req.keterangan));
  if (std::abs(total) > 0.01) ZV_TRY_VOID(service::posting_jurnal(tx, jurnal_opname(nomor, total, id_pengguna)));
  ZV_TRY_VOID(tx.commit());
  return nomor;
}

Hasil<void> ubah_status_batch_detail(const db::Pool& pool, std::int32_t id_batch,
                                     const UpdateBatchStatusDetailRequest& req, std::string_view id_pengguna) {
  if (text::is_blank(req.alasan)) return ditolak("Alasan perubahan status batch wajib diisi");
  if (!status_sah(req.status_baru)) return ditolak(fmt::format("Status batch tidak valid: {}", req.status_baru));

  ZV_TRY(auto tx, pool.begin());
  ZV_TRY(const bool ada, repo::pengguna_ada(tx, id_pengguna));
  if (!ada) return ditolak(fmt::format("Pengguna {} tidak ditemukan", id_pengguna));
  ZV_TRY(const bool ditemukan, pindahkan_status(tx, id_batch, req.status_baru, req.alasan, id_pengguna));
  if (!ditemukan) return ditolak(pesan_batch_tidak_ditemukan(id_batch));
  ZV_TRY_VOID(tx.commit());
  return {};
}

Hasil<void> ubah_status_batch(const db::Pool& pool, const UpdateBatchStatusRequest& req, std::string_view id_pengguna) {
  if (!status_sah(req.status_baru)) return ditolak("Status batch tidak valid");
  ZV_TRY(auto tx, pool.begin());
  ZV_TRY(const bool ditemukan, pindahkan_status(tx, req.id_batch, req.status_baru, "-", id_pengguna));
  if (ditemukan) ZV_TRY_VOID(tx.commit());
  return {};
}

Hasil<std::vector<model::KartuStokRow>> ambil_kartu_stok(const db::Pool& pool, std::string_view id_obat) {
  return repo::ambil_kartu_stok(pool, id_obat);
}

Hasil<std::vector<model::StokMenipisRow>> daftar_stok_menipis(const db::Pool& pool) {
  return repo::daftar_stok_menipis(pool);
}

Hasil<std::vector<model::BatchExpiredRow>> daftar_batch_expired(const db::Pool& pool, std::int32_t hari) {
  return repo::daftar_batch_expired(pool, hari);
}

Hasil<std::vector<model::BatchKarantinaRow>> daftar_batch_karantina(const db::Pool& pool) {
  return repo::daftar_batch_karantina(pool);
}

Hasil<std::optional<model::BatchObatResponse>> ambil_batch_detail(const db::Pool& pool, std::string_view id_obat,
                                                                  std::int32_t id_batch) {
  return repo::ambil_batch_detail(pool, id_obat, id_batch);
}

}  // namespace zenvaro::service

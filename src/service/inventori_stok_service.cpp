/*
 * Records stock counts and batch status changes, and passes the stock lists through from the
 * repository. A write checks its request first, then opens one read-committed transaction in which
 * drug rows are locked before batch rows. A count locks all its rows, takes a document number,
 * stores a detail per line while setting the batch to the counted figure, and ends with the header
 * and a journal entry for the net value. Both status changes share one helper and differ in their
 * checks and in how they treat an unknown batch.
 */
#include "service/inventori_stok_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "repository/batch_repository.hpp"
#include "repository/nomor_dokumen_repository.hpp"
#include "repository/obat_repository.hpp"
#include "service/jurnal_service.hpp"
#include "service/mutasi_stok_service.hpp"
#include "util/text.hpp"
#include "util/uang.hpp"

namespace zenvaro::service {

namespace repo = repository;

namespace {

constexpr std::string_view kTarget = "zenvaro::service::inventori_stok_service";
// Locking reads lock only the rows they find. Every writer of a drug's batches holds the
// drug's row, so reads of its batches see their latest quantities.
constexpr db::OpsiTransaksi kOpsi{.target = kTarget, .isolasi = db::Isolasi::ReadCommitted};

constexpr std::array<std::string_view, 4> kStatusBatch{model::kStatusAktif, model::kStatusKarantina,
                                                       model::kStatusDimusnahkan, model::kStatusReturSupplier};

// The match is exact, so another letter case or a stray space makes a status invalid.
bool status_sah(std::string_view s) { return std::ranges::find(kStatusBatch, s) != kStatusBatch.end(); }

// Shared by the count and the detailed status change. In a count it also covers a drug that does
// not resolve and a batch that belongs to another drug.
std::string pesan_batch_tidak_ditemukan(std::int32_t id_batch) {
  return fmt::format("Batch ID {} tidak ditemukan", id_batch);
}

// Fixed accounts of the stock-taking entry.
constexpr std::string_view kAkunPersediaan = "114010";
constexpr std::string_view kAkunSelisihLebih = "420020";
constexpr std::string_view kAkunSelisihKurang = "520010";

// The sign of `total` picks the accounts, and both lines carry the positive amount. Counting 7
// where 10 are held at 1500 gives -4500: 520010 is debited 4500 and 114010 credited 4500. A
// surplus of the same value debits 114010 and credits 420020.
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
  // An unknown batch is a plain false and not a failure, so each caller decides: the detailed
  // change refuses it, the short one ignores it.
  if (!id_obat) return false;
  const std::array<std::string, 1> obat{*id_obat};
  const std::array<std::int32_t, 1> batch{id_batch};
  ZV_TRY(auto locked, repo::kunci_stok(tx, obat, batch));
  const auto* b = model::cari_terkunci(locked, id_batch);
  // The id was read before any lock was held, so the batch is looked up again among the locked
  // rows; it may have gone in between.
  if (!b) return false;
  ZV_TRY_VOID(stok::ubah_status_batch(tx, *b, status_baru, alasan, id_pengguna));
  return true;
}

// The drugs of the lines with their keys as stored: the drug rows, then the batch rows,
// locked in that order; each line's batch, checked to belong to its drug.
struct BarisTerkunci {
  const model::ItemOpnameRequest* item;
  const model::BatchTerkunci* batch;
};

// `locked` belongs to the caller because the returned lines keep pointers: `item` into
// `req.items`, `batch` to the rows found in `locked`. Both must outlive the result, and `locked`
// must not be changed while it is in use.
Hasil<std::vector<BarisTerkunci>> kunci_baris_opname(db::Transaction& tx, const model::StokOpnameRequest& req,
                                                      std::vector<model::BatchTerkunci>& locked) {
  std::map<std::string, std::optional<std::string>> tersimpan;  // as sent -> as stored
  // Two spellings that resolve to one stored key collapse here, and the set hands the keys to the
  // lock call in sorted order.
  std::set<std::string> obat;
  std::vector<std::int32_t> batch;
  for (const auto& item : req.items) {
    batch.push_back(item.id_batch);
    // Each distinct id as sent is resolved once, however many lines carry it; the batch id is
    // collected before this skip, so no line's batch is missed.
    if (tersimpan.contains(item.id_obat)) continue;
    ZV_TRY(auto id, repo::cari_id_obat(tx, item.id_obat));
    // An unresolved drug is remembered as empty and refused in the second loop. The key is copied
    // into the set before `id` is moved into the map.
    if (id) obat.insert(*id);
    tersimpan.emplace(item.id_obat, std::move(id));
  }
  const std::vector<std::string> id_obat(obat.begin(), obat.end());
  ZV_TRY(locked, repo::kunci_stok(tx, id_obat, batch));
  std::vector<BarisTerkunci> out;
  out.reserve(req.items.size());
  for (const auto& item : req.items) {
    const auto& id = tersimpan.at(item.id_obat);
    const auto* b = model::cari_terkunci(locked, item.id_batch);
    // Checked in request order, so the message names the first bad line. Comparing stored keys
    // lets a differently spelled drug id pass while a batch of another drug is refused.
    if (!id || !b || b->id_obat != *id) return ditolak(pesan_batch_tidak_ditemukan(item.id_batch));
    out.push_back({&item, b});
  }
  return out;
}

}  // namespace

Hasil<std::string> simpan_stok_opname(const db::Pool& pool, const model::StokOpnameRequest& req,
                                      std::string_view id_pengguna) {
  if (req.items.empty()) return ditolak("Daftar item stok opname tidak boleh kosong");
  // Zero is a valid count; the first negative line refuses the whole request before a transaction
  // is opened.
  for (const auto& item : req.items)
    if (item.stok_fisik < 0)
      return ditolak(fmt::format("Stok fisik obat {} tidak boleh bernilai negatif ({})", item.id_obat,
                                 text::angka_pesan(item.stok_fisik)));

  return db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<std::string> {
        std::vector<model::BatchTerkunci> locked;
        ZV_TRY(const auto baris, kunci_baris_opname(tx, req, locked));
        // Taken after the lines are locked and checked, so a request with a bad line is refused
        // before it asks for a number.
        ZV_TRY(auto nomor,
               repo::buat_nomor_dokumen(tx, repo::JenisDokumen::StokOpname, repo::awalan_harian("SOP-")));
        const auto keterangan_kartu = fmt::format("Penyesuaian Fisik Stok Opname ({})", nomor);

        double total = 0;
        for (const auto& [item, b] : baris) {
          // Counted against what the batch holds now, an earlier line of this count included.
          ZV_TRY(const double tersimpan, stok::sisa_stok_terkunci(tx, b->id_batch));
          const double fisik = uang::kuantitas(item->stok_fisik);
          // Positive for a surplus, negative for a shortage. With 10 held, two lines for the same
          // batch counting 8 and then 9 give -2 and +1, not -2 and -1.
          const double selisih = uang::kuantitas(fisik - tersimpan);
          const double harga = b->harga_beli_satuan_dasar;
          // Each line is rounded before it is added, so the header total is the sum of the stored
          // line values.
          const double nominal = uang::sen(selisih * harga);
          total += nominal;
          ZV_TRY_VOID(repo::simpan_detail_opname(tx, {.nomor_opname = nomor,
                                                      .id_obat = b->id_obat,
                                                      .id_batch = b->id_batch,
                                                      .stok_sistem = tersimpan,
                                                      .stok_fisik = fisik,
                                                      .selisih = selisih,
                                                      .harga_beli_satuan_dasar = harga,
                                                      .selisih_nominal = nominal,
                                                      .catatan = item->catatan}));
          // The signed difference is split into an increase and a decrease, neither negative: -3
          // is passed as 0 and 3, and a matching count as 0 and 0.
          ZV_TRY_VOID(stok::setel_stok_opname(tx, *b, fisik, std::max(selisih, 0.0), selisih < 0 ? -selisih : 0.0,
                                              {.jenis_mutasi = "stok_opname",
                                               .nomor_referensi = nomor,
                                               .keterangan = keterangan_kartu,
                                               .id_pengguna = id_pengguna}));
        }
        // Adding cents as doubles can leave a tiny remainder, which this removes before the total
        // is stored and compared.
        total = uang::sen(total);

        // The header follows the details because its total is known only after the loop.
        ZV_TRY_VOID(repo::simpan_header_opname(tx, nomor, id_pengguna, total, req.keterangan));
        // Surpluses and shortages offset each other: lines of +5000 and -5000 keep their details
        // and header but post no entry.
        if (std::abs(total) > 0.01) ZV_TRY_VOID(service::posting_jurnal(tx, jurnal_opname(nomor, total, id_pengguna)));
        return nomor;
      },
      kOpsi);
}

Hasil<void> ubah_status_batch_detail(const db::Pool& pool, std::int32_t id_batch,
                                     const model::UpdateBatchStatusDetailRequest& req, std::string_view id_pengguna) {
  if (text::is_blank(req.alasan)) return ditolak("Alasan perubahan status batch wajib diisi");
  if (!status_sah(req.status_baru)) return ditolak(fmt::format("Status batch tidak valid: {}", req.status_baru));

  return db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<void> {
        // The user is checked before the batch, so when both are unknown the message names the
        // user.
        ZV_TRY(const bool ada, repo::pengguna_ada(tx, id_pengguna));
        if (!ada) return ditolak(fmt::format("Pengguna {} tidak ditemukan", id_pengguna));
        ZV_TRY(const bool ditemukan, pindahkan_status(tx, id_batch, req.status_baru, req.alasan, id_pengguna));
        if (!ditemukan) return ditolak(pesan_batch_tidak_ditemukan(id_batch));
        return {};
      },
      kOpsi);
}

Hasil<void> ubah_status_batch(const db::Pool& pool, const model::UpdateBatchStatusRequest& req,
                              std::string_view id_pengguna) {
  if (!status_sah(req.status_baru)) return ditolak("Status batch tidak valid");
  return db::dalam_transaksi(
      pool,
      [&](db::Transaction& tx) -> Hasil<void> {
        // The returned flag is dropped on purpose, which makes an unknown batch a success; real
        // failures still go back to the caller. "-" fills the place of the reason.
        ZV_TRY_VOID(pindahkan_status(tx, req.id_batch, req.status_baru, "-", id_pengguna));
        return {};
      },
      kOpsi);
}

// This and the four readers below open no transaction here and check no input; the repository's
// result or failure is returned as it is.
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

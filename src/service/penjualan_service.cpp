/*
 * Records a sale as one transaction and reads back stored receipts. It locks and reads the stock
 * first, then hands plain values to the computing functions, whose results feed one another: the
 * allocation gives the gross, the totals give the net, and the net decides the payment check. Only
 * then are the document number, header, lines, stock movements and journal written, in that order.
 * The lock order (drugs, units, batches, customer) must stay as it is, because sales that lock the
 * same rows in different orders can deadlock.
 */
#include "service/penjualan_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "log/log.hpp"
#include "model/stok.hpp"
#include "repository/batch_repository.hpp"
#include "repository/jurnal_repository.hpp"
#include "repository/keuangan_repository.hpp"
#include "repository/metode_pembayaran_repository.hpp"
#include "repository/kunci_obat_repository.hpp"
#include "repository/nomor_dokumen_repository.hpp"
#include "repository/obat_repository.hpp"
#include "repository/pelanggan_repository.hpp"
#include "repository/penjualan_repository.hpp"
#include "service/jurnal_service.hpp"
#include "service/mutasi_stok_service.hpp"
#include "service/shift_service.hpp"
#include "util/text.hpp"
#include "util/uang.hpp"

namespace zenvaro::service {

namespace {

inline constexpr std::string_view kTargetPenjualan = "zenvaro::service::penjualan_service";
inline constexpr std::string_view kPesanBerhasil =
    "Transaksi penjualan berhasil disimpan dan jurnal akuntansi telah diposting";

// A text that is empty after trimming goes to a DATE column as NULL.
std::optional<std::string> tanggal_atau_null(const std::optional<std::string>& t) {
  if (!t || text::trim(*t).empty()) return std::nullopt;
  // Passed on as sent; the trimmed form served only the test.
  return t;
}

// The set has already dropped duplicates and sorted the values, so the list comes out in the
// ascending order that the locks rely on.
template <class T>
std::vector<T> unik(std::set<T> xs) {
  return {xs.begin(), xs.end()};
}

// Filled by position, so the order must follow the fields of StokBatch; the purchase price per
// base unit becomes its `hpp`.
StokBatch stok_dari(const model::BatchTerkunci& b) {
  return StokBatch{b.id_batch, b.id_obat, b.status_batch, b.sisa_stok, b.harga_beli_satuan_dasar};
}

// Locks the cart's drugs, then their batches (ascending ids each), and reads what the
// allocation needs from the locked rows: the drugs' stored codes, the unit factors, the
// named batches and the batches earliest expiry first.
Hasil<std::vector<model::BatchTerkunci>> kunci_dan_baca_stok(db::Transaction& tx,
                                                             const std::vector<model::CartItemRequest>& items,
                                                             StokKeranjang& stok) {
  std::set<std::string> obat_diminta;
  std::set<std::int32_t> dinamai;
  for (const auto& item : items) {
    obat_diminta.insert(item.id_obat);
    if (item.id_batch) dinamai.insert(*item.id_batch);
  }
  ZV_TRY(stok.kode, repository::kunci_obat(tx, unik(obat_diminta)));
  // Every row and match from here on uses the codes as stored.
  std::set<std::string> tersimpan;
  // Codes the database did not match are left out of the batch search, and two spellings of one
  // stored code become a single entry.
  for (const auto& k : obat_diminta)
    if (stok.kode.cocok(k)) tersimpan.insert(stok.kode.dari(k));
  const auto obat = unik(tersimpan);

  // Each line's unit once, locked and marked as in use, in ascending id_satuan (the
  // order of unit locks).
  std::set<std::pair<std::int32_t, std::string>> satuan;
  // The unit id comes first in the pair because the set sorts by it, which gives the lock order;
  // lines sharing a unit and drug are handled once.
  for (const auto& item : items) satuan.emplace(item.id_satuan, stok.kode.dari(item.id_obat));
  for (const auto& [id_satuan, id_obat] : satuan) {
    ZV_TRY(auto f, repository::ambil_faktor_kali_dipakai(tx, id_satuan, id_obat));
    // The key is turned round to (drug, unit), as alokasi_keranjang looks it up. A unit without a
    // factor gets no entry, and its line is refused there.
    if (f) stok.faktor.emplace(std::make_pair(id_obat, id_satuan), *f);
  }

  ZV_TRY(const auto fefo, repository::daftar_batch_fefo(tx, obat));
  // Named and expiry-ordered batches are merged into one ascending set, so that a single call
  // locks them all; the expiry order survives in `fefo`.
  std::set<std::int32_t> semua(fefo.begin(), fefo.end());
  semua.insert(dinamai.begin(), dinamai.end());
  const auto id_batch = unik(semua);
  ZV_TRY(auto dikunci, repository::kunci_stok(tx, {}, id_batch));

  // No filter on status here: alokasi_keranjang refuses an inactive named batch with its status in
  // the message. An id that was not locked stays out and is reported as not found.
  for (const std::int32_t id : dinamai)
    if (const auto* b = model::cari_terkunci(dikunci, id)) stok.batch.emplace(id, stok_dari(*b));
  // Walks the ids in expiry order but takes status and stock from the locked rows, so the figures
  // are those that hold under the lock.
  for (const std::int32_t id : fefo) {
    const auto* b = model::cari_terkunci(dikunci, id);
    if (b && b->status_batch == model::kStatusAktif && b->sisa_stok > 0) stok.fefo[b->id_obat].push_back(stok_dari(*b));
  }
  return dikunci;
}

// The allocation's deduction from its locked batch; the allocation was checked on the
// locked rows, so the batch holds it.
Hasil<void> keluarkan_stok(db::Transaction& tx, const std::vector<model::BatchTerkunci>& dikunci,
                           const model::AlokasiBatch& a, const model::Mutasi& mutasi) {
  const auto* batch = model::cari_terkunci(dikunci, a.id_batch);
  if (!batch) return ditolak(fmt::format("Batch ID {} tidak ditemukan", a.id_batch));
  // False means the stock was not deducted; what the batch holds is then read again for the
  // refusal's message.
  ZV_TRY(const bool dikurangi, stok::kurangi_stok_penjualan(tx, *batch, a.jumlah_satuan_dasar, mutasi));
  if (dikurangi) return {};
  ZV_TRY(const double sisa, stok::sisa_stok_terkunci(tx, a.id_batch));
  return ditolak(fmt::format("Stok batch tidak mencukupi (sisa: {}, diminta: {})", text::angka_pesan(sisa),
                             text::angka_pesan(a.jumlah_satuan_dasar)));
}

}  // namespace

// The transaction body can run more than once, so what an attempt builds up lives inside the
// lambda; only `drift` outlives it. The body must not change `req`, which each attempt reads
// afresh.
Hasil<model::SimpanPenjualanResponse> simpan_penjualan(const db::Pool& pool, model::SimpanPenjualanRequest req,
                                                       const std::string& id_pengguna) {
  if (req.items.empty()) return ditolak("Keranjang belanja kasir tidak boleh kosong");
  const bool tempo = penjualan_tempo(req);

  // Written once the attempt that reached the totals has ended, whatever its outcome.
  std::optional<std::string> drift;
  auto hasil = db::dalam_transaksi(pool, [&](db::Transaction& tx) -> Hasil<model::SimpanPenjualanResponse> {
    // Otherwise an attempt that stops before the totals would leave the warning of an earlier one.
    drift.reset();

    // Locks: drugs, batches, then the counterpart rows; each read once, under its lock.
    StokKeranjang stok;
    ZV_TRY(const auto dikunci, kunci_dan_baca_stok(tx, req.items, stok));
    ZV_TRY(const model::AlokasiPenjualan alokasi, alokasi_keranjang(req.items, stok));

    // The profile, the mapping and the methods on the transaction's own connection.
    ZV_TRY(auto profil, repository::ambil_profil_apotek(tx));
    const model::TotalPenjualan total =
        hitung_total_penjualan(req, model::profil_apotek_bawaan(std::move(profil)), alokasi.total_bruto);
    drift = pesan_drift_pembulatan(req, total);

    std::optional<model::PlafonPelangganRow> pelanggan;
    // Only a credit sale locks the customer row, since only there do the limit and the debt
    // matter; a paid sale keeps the id as sent.
    if (tempo && req.id_pelanggan) {
      ZV_TRY(pelanggan, repository::kunci_plafon_pelanggan(tx, *req.id_pelanggan));
    }
    ZV_TRY(const model::PembayaranPenjualan bayar, cek_pembayaran_penjualan(req, tempo, total.total_netto, pelanggan));
    // The customer as stored once found; else as sent.
    std::optional<std::string_view> id_pelanggan;
    if (pelanggan) id_pelanggan = pelanggan->id_pelanggan;
    else if (req.id_pelanggan) id_pelanggan = *req.id_pelanggan;

    ZV_TRY(const auto id_sesi, sesi_untuk_transaksi(tx, req.id_sesi));

    // Drawn after the stock, payment and session steps, so a sale refused there asks for no
    // number, and before the rows that carry it.
    ZV_TRY(const std::string nomor_nota,
           repository::buat_nomor_dokumen(tx, repository::JenisDokumen::NotaPenjualan,
                                          repository::awalan_harian("NOT-")));

    // The header keeps the amounts as handed over, in cents, next to the change: 50000 cash with
    // 10000 change, where the journal posts a cash part of 40000.
    ZV_TRY_VOID(repository::simpan_header_penjualan(
        tx, {
                .req = req,
                .nomor_nota = nomor_nota,
                .nominal_tunai = uang::sen(req.nominal_tunai),
                .nominal_non_tunai = uang::sen(req.nominal_non_tunai),
                .nominal_bayar = uang::sen(req.nominal_bayar),
                .diskon_nominal = diskon_penjualan(req),
                .biaya_resep_embalase = biaya_resep_penjualan(req),
                .id_sesi = id_sesi,
                .id_pelanggan = id_pelanggan,
                .id_jenis_harga = req.id_jenis_harga ? std::string_view(*req.id_jenis_harga) : "UMUM",
                .jenis_penjualan = req.jenis_penjualan ? std::string_view(*req.jenis_penjualan) : "bebas",
                .tanggal_resep = tanggal_atau_null(req.tanggal_resep),
                .tanggal_jatuh_tempo = tanggal_atau_null(req.tanggal_jatuh_tempo),
                .total = total,
                .total_hpp = alokasi.total_hpp,
                .nominal_kembali = bayar.nominal_kembali,
                .id_pengguna = id_pengguna,
                .status_pembayaran = tempo ? "belum_lunas" : "lunas",
            }));
    // The payment check has refused a credit sale without a found customer, so `id_pelanggan`
    // holds a value here.
    if (tempo) ZV_TRY_VOID(repository::tambah_piutang_pelanggan(tx, total.total_netto, *id_pelanggan));

    const model::Mutasi mutasi{"penjualan", nomor_nota, "Penjualan kasir POS", id_pengguna};
    // One cart line can have several allocations, each with its own detail row and stock movement;
    // `baris` leads back to the line it came from.
    for (const auto& a : alokasi.alokasi) {
      ZV_TRY_VOID(repository::simpan_detail_penjualan(tx, nomor_nota, req.items[a.baris], a));
      ZV_TRY_VOID(keluarkan_stok(tx, dikunci, a, mutasi));
    }

    // The journal last.
    ZV_TRY(const auto pemetaan, repository::ambil_pemetaan_akun(tx));
    MetodeJurnal metode;
    // Looks up just the method the entry will debit, under the same conditions as
    // susun_jurnal_penjualan; a sale paid wholly in cash leaves both empty.
    if (tempo) {
      ZV_TRY(metode.tempo, repository::ambil_metode_pembayaran(tx, "tempo"));
    } else if (bayar.bagian_non_tunai > 0) {
      ZV_TRY(metode.non_tunai, repository::ambil_metode_pembayaran(tx, metode_non_tunai_jurnal(req)));
    }
    // Holds references to the request, totals and payment, so these must outlive the building of
    // the entry.
    const DataJurnalPenjualan data{req, tempo, total, bayar, alokasi.total_hpp, nomor_nota, id_pengguna};
    ZV_TRY(auto jurnal, susun_jurnal_penjualan(data, pemetaan, metode));
    ZV_TRY_VOID(service::posting_jurnal(tx, std::move(jurnal)));

    return model::SimpanPenjualanResponse{
        .success = true,
        .nomor_nota = nomor_nota,
        .total_netto = total.total_netto,
        .nominal_kembali = bayar.nominal_kembali,
        .pesan = std::string(kPesanBerhasil),
    };
  }, {.target = kTargetPenjualan, .isolasi = db::Isolasi::ReadCommitted});
  if (drift) log::warn(kTargetPenjualan, "{}", *drift);
  return hasil;
}

Hasil<model::NotaPenjualanResponse> ambil_nota_penjualan(const db::Pool& pool, std::string_view nomor_nota) {
  ZV_TRY(auto nota, repository::ambil_nota_penjualan(pool, nomor_nota));
  // A failed read has already returned its own error above; an empty result means that no sale has
  // this number.
  if (!nota) return tidak_ditemukan("Nota transaksi tidak ditemukan");
  return std::move(*nota);
}

}  // namespace zenvaro::service

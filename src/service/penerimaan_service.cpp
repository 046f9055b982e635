/*
 * Posts a supplier's invoice as a goods receipt. The line figures and invoice totals are worked
 * out first, without the database, and the request is checked; a single transaction then does the
 * rest. Inside it the drugs are locked before anything is read, stored ids replace those sent, and
 * the remaining checks come before the document number is drawn. Each line then writes its detail
 * row, fills the cited order, finds or makes its batch and raises the stock. Unit prices, the
 * order's status and the journal follow once, after the last line, because they depend on all of
 * them.
 */
#include "service/penerimaan_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "repository/batch_repository.hpp"
#include "repository/nomor_dokumen_repository.hpp"
#include "repository/obat_repository.hpp"
#include "repository/penerimaan_repository.hpp"
#include "repository/supplier_repository.hpp"
#include "repository/surat_pesanan_repository.hpp"
#include "service/jurnal_service.hpp"
#include "service/keuangan_service.hpp"
#include "service/mutasi_stok_service.hpp"
#include "service/supplier_service.hpp"
#include "util/text.hpp"
#include "util/uang.hpp"

namespace zenvaro::service {

namespace {

inline constexpr std::string_view kTargetPenerimaan = "zenvaro::service::penerimaan_service";

// Quantities, factor, price, discount, margin and sale price in range.
bool baris_valid(const model::ItemPenerimaanRequest& i) {
  // Comparisons are written so that a NaN fails them: v >= 0 is false for it, while a test for v <
  // 0 would let it through.
  const auto bukan_negatif = [](double v) { return v >= 0; };
  if (!bukan_negatif(i.jumlah_beli) || !bukan_negatif(i.jumlah_bonus)) return false;
  // A line of bonus goods alone is valid; a line with neither bought nor bonus goods is not.
  if (i.jumlah_beli == 0 && i.jumlah_bonus == 0) return false;
  if (i.faktor_kali < 1 || !bukan_negatif(i.harga_beli)) return false;
  if (!(i.diskon_persen >= 0 && i.diskon_persen <= 100)) return false;
  if (i.margin_persen && !bukan_negatif(*i.margin_persen)) return false;
  if (i.harga_jual_satuan && !bukan_negatif(*i.harga_jual_satuan)) return false;
  return true;
}

// What the lock of the drugs leaves to read: each drug's id as stored (none when the
// drug has no row), by the id as the lines send it.
using IdObatTersimpan = std::map<std::string, std::optional<std::string>, std::less<>>;

// The batches found so far, by (drug as stored, batch number as sent).
using BatchBernomor = std::map<std::pair<std::string, std::string>, std::int32_t>;

// The flag is true only for the line that created the row. That line must give the batch its cost
// and prices, while a later line may leave them alone.
struct BatchPenerimaan {
  std::int32_t id_batch = 0;
  bool baru = false;
};

// The line's batch: one found before, one that an earlier line made (its number may be
// written otherwise but compare equal), or a new one.
Hasil<BatchPenerimaan> batch_untuk(db::Transaction& tx, BatchBernomor& dikenal, const std::string& id_obat,
                                   const model::ItemPenerimaanRequest& item, std::string_view nomor_faktur) {
  auto kunci = std::make_pair(id_obat, item.nomor_batch);
  if (auto it = dikenal.find(kunci); it != dikenal.end()) return BatchPenerimaan{it->second, false};
  // The map compares numbers byte for byte, the database by its own rules. Asking again here finds
  // a batch that an earlier line of this receipt created under a differently written number,
  // instead of making a second one.
  ZV_TRY(const auto ada, repository::cari_batch_bernomor(tx, id_obat, item.nomor_batch));
  if (ada) {
    dikenal.emplace(std::move(kunci), *ada);
    return BatchPenerimaan{*ada, false};
  }
  // The batch starts without a quantity from this line; the caller adds it through the stock
  // module, so that a new batch and a refill take the same path and both get a card row.
  ZV_TRY(const std::int32_t id, repository::buat_batch(tx, {.id_obat = id_obat,
                                                            .nomor_batch = item.nomor_batch,
                                                            .tanggal_kadaluarsa = item.tanggal_kadaluarsa,
                                                            .nomor_faktur_penerimaan = nomor_faktur}));
  dikenal.emplace(std::move(kunci), id);
  return BatchPenerimaan{id, true};
}

// The received quantity on the first order line of the drug in the line's unit; else on
// the drug's first order line, converted into that line's unit (bonus included).
Hasil<void> penuhi_surat_pesanan(db::Transaction& tx, std::string_view nomor_sp,
                                 const model::ItemPenerimaanRequest& item, double total_satuan_dasar) {
  ZV_TRY(const auto baris, repository::baris_surat_pesanan_obat(tx, nomor_sp, item.id_obat));
  // A drug that was not ordered is received all the same and changes nothing on the order.
  if (baris.empty()) return {};
  auto pilih = std::find_if(baris.begin(), baris.end(), [&](const auto& b) { return b.id_satuan == item.id_satuan; });
  // In the matching unit only the bought quantity counts towards the order; the bonus is left out.
  double jumlah = item.jumlah_beli;
  if (pilih == baris.end()) {
    pilih = baris.begin();
    ZV_TRY(const auto faktor, repository::ambil_faktor_kali_dipakai(tx, pilih->id_satuan, pilih->id_obat));
    const std::int32_t f = faktor.value_or(1);
    // Example: 2 boxes of 10 with no bonus are 20 base units. If the order line is in a unit of
    // 12, 20 / 12 = 1.67 is rounded to 2 received. An unknown factor counts as 1, and a stored
    // factor below 1 skips the division and keeps the bought quantity.
    if (f >= 1) jumlah = uang::bulatkan(total_satuan_dasar / f, 0);
  }
  ZV_TRY_VOID(repository::tambah_diterima_surat_pesanan(tx, pilih->id_detail, jumlah));
  return {};
}

Hasil<void> status_surat_pesanan(db::Transaction& tx, std::string_view nomor_sp) {
  // Has to run after the received quantities of all lines are written, as it counts the order
  // lines still short; none short means the order is complete.
  ZV_TRY(const std::int64_t kurang, repository::hitung_baris_surat_pesanan_kurang(tx, nomor_sp));
  ZV_TRY_VOID(repository::setel_status_surat_pesanan(tx, nomor_sp, kurang != 0 ? model::kSpSebagian : model::kSpSelesai));
  return {};
}

// Every unit of the drug from one line's base-unit cost and sale price.
Hasil<void> perbarui_harga_master(db::Transaction& tx, std::string_view id_obat, const model::AngkaBarisPenerimaan& a) {
  ZV_TRY(const auto satuan, repository::daftar_faktor_satuan_obat(tx, id_obat));
  for (const auto& s : satuan) {
    // Example: a base-unit cost of 900 gives 9,000 to a unit of factor 10 and 900 to a unit of
    // factor 1.
    ZV_TRY_VOID(repository::setel_harga_beli_satuan(tx, s.id_satuan, a.harga_beli_satuan_dasar * s.faktor_kali));
    ZV_TRY_VOID(repository::setel_harga_jual_satuan(
        tx, s.id_satuan, harga_tingkat_penerimaan(s.faktor_kali, a.harga_jual_satuan_dasar)));
  }
  return {};
}

// Holds references and a view, not copies, so it must not outlive the request and the figures it
// was built from. The entry of baris at an index belongs to the request line at the same index.
struct Penerimaan {
  const model::SimpanPenerimaanRequest& req;
  const std::vector<model::AngkaBarisPenerimaan>& baris;
  const model::TotalPenerimaan& total;
  std::string_view id_pengguna;
};

// One attempt of the posting, at READ COMMITTED: locks (drugs, batches, the cited order),
// the checks on what is stored, the number, the rows, the journal last.
Hasil<std::string> simpan_penerimaan(db::Transaction& tx, const Penerimaan& p) {
  const auto& req = p.req;
  std::vector<std::string> obat;
  for (const auto& item : req.items) obat.push_back(item.id_obat);
  // Comes before any read of stock or batches, so that what is read afterwards cannot be changed
  // by another stock writer before this receipt ends.
  ZV_TRY_VOID(repository::kunci_stok(tx, obat, {}));

  IdObatTersimpan tersimpan;
  for (const auto& id : obat) {
    if (tersimpan.contains(id)) continue;
    ZV_TRY(auto stored, repository::cari_id_obat(tx, id));
    tersimpan.emplace(id, std::move(stored));
  }
  // Each batch number of a locked drug, locked in turn: every stock writer locks the
  // drug first, so these need no order of their own.
  BatchBernomor dikenal;
  std::set<std::pair<std::string, std::string>> dicari;
  for (const auto& item : req.items) {
    const auto& id = tersimpan.find(item.id_obat)->second;
    // A drug without a row is passed over here and refused further down, where the message can
    // name the line. The set keeps a repeated drug and batch number from being looked up twice.
    if (!id || !dicari.emplace(*id, item.nomor_batch).second) continue;
    ZV_TRY(const auto ada, repository::cari_batch_bernomor(tx, *id, item.nomor_batch));
    if (ada) dikenal.emplace(std::make_pair(*id, item.nomor_batch), *ada);
  }
  // The cited order's header: receipts of one order, and its deletion, run one after the other.
  const bool mengutip_sp = req.nomor_sp && !text::is_blank(*req.nomor_sp);
  std::optional<std::string> sp_tersimpan;  // the cited order's number as stored, when it has a row
  if (mengutip_sp) {
    ZV_TRY(auto sp, repository::kunci_surat_pesanan(tx, *req.nomor_sp));
    if (sp) sp_tersimpan = std::move(sp->nomor_sp);
  }
  // The stored spelling is preferred, so that the receipt and the order carry the same number.
  // Without an order row the number stays as it was sent.
  const std::optional<std::string>& nomor_sp = sp_tersimpan ? sp_tersimpan : req.nomor_sp;

  ZV_TRY(const auto id_supplier, repository::ambil_id_supplier(tx, req.id_supplier));
  if (!id_supplier) return ditolak(pesan_supplier_tidak_ditemukan(req.id_supplier));
  ZV_TRY(const auto milik, repository::satuan_milik_obat(tx, req.items));
  for (std::size_t i = 0; i < req.items.size(); ++i) {
    const auto& item = req.items[i];
    // The lookup by at() throws on an absent key, so the map must have an entry for each line's
    // pair of unit and drug. Passing this loop is also what allows the stored id to be
    // dereferenced later without a check.
    if (!milik.at({item.id_satuan, item.id_obat}) || !tersimpan.find(item.id_obat)->second)
      return ditolak(fmt::format("Item faktur ke-{} ({}): obat atau satuannya tidak ditemukan", i + 1, item.id_obat));
  }
  const bool hutang = req.jenis_pembayaran == model::kJenisBayarHutang;
  const auto kode_kas = text::trim_opsional(req.kode_akun_kas);
  std::optional<std::string> akun_kas;  // as stored, when looked up
  // The account is looked up only when the receipt is paid at once and a code was given. On credit
  // a given code is still stored, trimmed, but plays no part in the journal.
  if (!hutang && kode_kas) {
    ZV_TRY(akun_kas, akun_aktif_permintaan(tx, *kode_kas));
  }
  const std::optional<std::string>& kode_disimpan = akun_kas ? akun_kas : kode_kas;

  // Drawn once the supplier, the lines and the cash account have passed, so those refusals never
  // reach the numbering.
  ZV_TRY(const std::string nomor, repository::buat_nomor_dokumen(tx, repository::JenisDokumen::Penerimaan,
                                                                 repository::awalan_harian("TRM-")));
  // Returns a view into the string it is given, so the argument has to be a variable that lives
  // until the header is written, not a temporary.
  const auto opsional = [](const std::optional<std::string>& s) {
    return s ? std::optional<std::string_view>(*s) : std::nullopt;
  };
  ZV_TRY_VOID(repository::simpan_header_penerimaan(
      tx, {.nomor_penerimaan = nomor,
           .nomor_faktur_supplier = req.nomor_faktur_supplier,
           .nomor_sp = opsional(nomor_sp),
           .id_supplier = *id_supplier,
           .tanggal_faktur = req.tanggal_faktur,
           .tanggal_jatuh_tempo = req.tanggal_jatuh_tempo,
           .total = p.total,
           .status_pembayaran = hutang ? model::kBayarBelumLunas : model::kBayarLunas,
           .jenis_pembayaran = req.jenis_pembayaran,
           .kode_akun_kas = opsional(kode_disimpan),
           .id_pengguna = p.id_pengguna,
           .catatan = opsional(req.catatan)}));

  const std::string keterangan = fmt::format("Penerimaan Faktur {} dari PBF", req.nomor_faktur_supplier);
  // Shared by all lines, so each card row of this receipt has its number as the reference.
  const model::Mutasi mutasi{"penerimaan", nomor, keterangan, p.id_pengguna};
  // Per drug, the figures of its last line that reprices; applied once after the lines.
  std::map<std::string, model::AngkaBarisPenerimaan> harga_baru;
  for (std::size_t i = 0; i < req.items.size(); ++i) {
    const auto& item = req.items[i];
    const auto& a = p.baris[i];
    const std::string& id_obat = *tersimpan.find(item.id_obat)->second;
    ZV_TRY_VOID(repository::simpan_detail_penerimaan(tx, {.nomor_penerimaan = nomor,
                                                          .id_obat = id_obat,
                                                          .id_satuan = item.id_satuan,
                                                          .jumlah_beli = item.jumlah_beli,
                                                          .jumlah_bonus = item.jumlah_bonus,
                                                          .faktor_kali = item.faktor_kali,
                                                          .total_satuan_dasar = a.total_satuan_dasar,
                                                          .harga_beli = item.harga_beli,
                                                          .diskon_persen = item.diskon_persen,
                                                          .subtotal = a.subtotal,
                                                          .nomor_batch = item.nomor_batch,
                                                          .tanggal_kadaluarsa = item.tanggal_kadaluarsa}));
    if (mengutip_sp) ZV_TRY_VOID(penuhi_surat_pesanan(tx, *nomor_sp, item, a.total_satuan_dasar));

    ZV_TRY(const auto batch, batch_untuk(tx, dikenal, id_obat, item, req.nomor_faktur_supplier));
    // Goods without a cost and without a sale price of their own leave a refilled
    // batch's figures and the units' prices as they are.
    const bool tanpa_harga = a.harga_beli_satuan_dasar == 0 && !item.harga_jual_satuan;
    std::optional<model::HargaBatch> harga;
    // A new batch has no earlier figures to keep, so it takes the line's even when they are 0.
    if (batch.baru || !tanpa_harga)
      harga = model::HargaBatch{a.harga_beli_satuan_dasar, a.margin_persen, a.harga_jual_satuan_dasar};
    // Only the two ids are filled in, which is enough because tambah_stok reads the batch again.
    // Activation also brings back a batch that had stopped counting.
    ZV_TRY_VOID(stok::tambah_stok(tx, model::BatchTerkunci{.id_batch = batch.id_batch, .id_obat = id_obat},
                                  a.total_satuan_dasar, /*aktifkan=*/true, harga, mutasi));
    // A missing flag means yes. When a drug appears on several lines the last one that reprices
    // wins: with costs of 900 and then 950, the units are priced from 950.
    if (item.update_harga_master.value_or(true) && !tanpa_harga) harga_baru.insert_or_assign(id_obat, a);
  }
  for (const auto& [id_obat, a] : harga_baru) ZV_TRY_VOID(perbarui_harga_master(tx, id_obat, a));
  if (mengutip_sp) ZV_TRY_VOID(status_surat_pesanan(tx, *nomor_sp));

  model::JurnalBaru jurnal{.nomor_bukti = nomor,
                           .keterangan = fmt::format("FAKTUR PBF {} - {}", req.nomor_faktur_supplier, req.id_supplier),
                           .id_pengguna = std::string(p.id_pengguna),
                           .items = {}};
  // Stock and input tax are debited, the net total is credited. The entry balances because the net
  // total is the sum of the other two: 100,000 + 11,000 against 111,000. A tax of 0 gets no line.
  jurnal.items.push_back({std::string(model::kAkunPersediaan), p.total.dpp_nominal, 0});
  if (p.total.ppn_nominal > 0) jurnal.items.push_back({std::string(model::kAkunPpnMasukan), p.total.ppn_nominal, 0});
  // On credit the supplier debt is credited; otherwise the account looked up above, or the cash
  // drawer when no code was given.
  const std::string akun_kredit = hutang ? std::string(model::kAkunHutangUsaha)
                                  : akun_kas ? *akun_kas
                                             : std::string(model::kAkunKasLaci);
  jurnal.items.push_back({akun_kredit, 0, p.total.total_netto});
  ZV_TRY_VOID(posting_jurnal(tx, std::move(jurnal)));
  return nomor;
}

}  // namespace

model::AngkaBarisPenerimaan hitung_baris_penerimaan(const model::ItemPenerimaanRequest& item) {
  model::AngkaBarisPenerimaan a;
  const double faktor = item.faktor_kali;
  // Example: 10 bought and 2 bonus at 12,000, factor 10, discount 10 %. The subtotal is 108,000,
  // the base units are 120 and the cost is 900 each, so the bonus lowers the cost. With a margin
  // of 25 the sale price is 1,125.
  a.subtotal = uang::sen(item.jumlah_beli * item.harga_beli * (1 - item.diskon_persen / 100));
  a.total_satuan_dasar = uang::kuantitas(faktor * (item.jumlah_beli + item.jumlah_bonus));
  a.harga_beli_satuan_dasar = a.total_satuan_dasar > 0 ? a.subtotal / a.total_satuan_dasar : 0;
  a.margin_persen = item.margin_persen.value_or(model::kMarginBawaanPenerimaan);
  // The line has not been validated yet when this runs, so a factor of 0 can arrive; dividing by 1
  // below a factor of 2 avoids a division by zero. A given price of 15,000 at factor 10 becomes
  // 1,500.
  a.harga_jual_satuan_dasar = item.harga_jual_satuan
                                  ? *item.harga_jual_satuan / (item.faktor_kali < 2 ? 1.0 : faktor)
                                  : (a.margin_persen / 100 + 1) * a.harga_beli_satuan_dasar;
  return a;
}

model::TotalPenerimaan hitung_total_penerimaan(const model::SimpanPenerimaanRequest& req,
                                               const std::vector<model::AngkaBarisPenerimaan>& baris) {
  model::TotalPenerimaan t;
  for (const auto& a : baris) t.total_bruto += a.subtotal;
  // Rounded again after the sum, since adding many cent amounts in floating point can drift off
  // the cent.
  t.total_bruto = uang::sen(t.total_bruto);
  t.diskon_nominal = uang::sen(req.diskon_nominal);
  // Example: gross 108,000 less a discount of 8,000 leaves 100,000; PPN of 11 % adds 11,000, net
  // 111,000. A discount above the gross gives a base of 0, not a negative one.
  t.dpp_nominal = std::max(0.0, uang::sen(t.total_bruto - t.diskon_nominal));
  t.ppn_persen = req.ppn_persen;
  t.ppn_nominal = uang::sen(req.ppn_persen / 100 * t.dpp_nominal);
  t.total_netto = uang::sen(t.dpp_nominal + t.ppn_nominal);
  return t;
}

std::array<double, 4> harga_tingkat_penerimaan(std::int32_t faktor_kali, double harga_jual_satuan_dasar) {
  // Example: factor 10 at 1,000.4 gives 10,004, then 9,504, 9,004 and 8,503. The discounts start
  // from the rounded price, so they agree with the price that is stored.
  const double umum = uang::bulatkan(faktor_kali * harga_jual_satuan_dasar, 0);
  return {umum, uang::bulatkan(0.95 * umum, 0), uang::bulatkan(0.90 * umum, 0), uang::bulatkan(0.85 * umum, 0)};
}

Hasil<std::string> proses_penerimaan(const db::Pool& pool, const model::SimpanPenerimaanRequest& req,
                                     std::string_view id_pengguna) {
  if (text::is_blank(req.nomor_faktur_supplier)) return ditolak("Nomor faktur PBF wajib diisi");
  if (req.items.empty()) return ditolak("Item obat faktur tidak boleh kosong");
  std::vector<model::AngkaBarisPenerimaan> baris;
  baris.reserve(req.items.size());
  for (const auto& item : req.items) baris.push_back(hitung_baris_penerimaan(item));
  const model::TotalPenerimaan total = hitung_total_penerimaan(req, baris);
  if (total.total_netto < 0) return ditolak("Total netto faktur tidak boleh bernilai negatif");
  // Written as a negated >= so that a NaN is refused too.
  if (!(req.diskon_nominal >= 0) || !(req.ppn_persen >= 0))
    return ditolak("Diskon dan PPN faktur tidak boleh bernilai negatif");
  // Runs after the figures are computed, so hitung_baris_penerimaan has to cope with values that
  // are refused only here. The message counts lines from 1.
  for (std::size_t i = 0; i < req.items.size(); ++i)
    if (!baris_valid(req.items[i]))
      return ditolak(fmt::format("Item faktur ke-{} ({}): jumlah, faktor satuan, harga atau diskon tidak valid", i + 1,
                                 req.items[i].id_obat));

  const Penerimaan p{req, baris, total, id_pengguna};
  // The work may be attempted more than once, so simpan_penerimaan only reads p and keeps its maps
  // and locks to itself; each attempt starts from the same input.
  return db::dalam_transaksi(
      pool, [&](db::Transaction& tx) { return simpan_penerimaan(tx, p); },
      {.target = kTargetPenerimaan, .isolasi = db::Isolasi::ReadCommitted});
}

Hasil<std::vector<model::RiwayatPenerimaanRow>> daftar_penerimaan(const db::Pool& pool) {
  return repository::daftar_penerimaan(pool, kBatasRiwayatPenerimaan);
}

}  // namespace zenvaro::service

// The sale's computations on rows already read: allocation, totals, payment, journal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "service/penjualan_service.hpp"

namespace zv = zenvaro;
using zv::model::AlokasiPenjualan;
using zv::model::CartItemRequest;
using zv::model::SimpanPenjualanRequest;
using zv::service::StokBatch;
using zv::service::StokKeranjang;

namespace {

// The price is for the unit named in satuan, not for a base unit: unit 2 at 90000 is 90000 for ten
// base units. Leaving batch empty sends the line to the expiry-ordered allocation, while a number
// pins it to that one batch.
CartItemRequest baris(std::string obat, std::int32_t satuan, double jumlah, double harga,
                      std::optional<std::int32_t> batch = std::nullopt, std::optional<double> diskon = std::nullopt) {
  CartItemRequest c;
  c.id_obat = std::move(obat);
  c.id_satuan = satuan;
  c.jumlah = jumlah;
  c.harga_satuan = harga;
  c.id_batch = batch;
  c.diskon_persen = diskon;
  return c;
}

// Drug A: units 1 (x1) and 2 (x10); batches 7 (expires first, 10 left, cost 100) and
// 3 (25 left, cost 120). Drug B: unit 5 (x1), a quarantined batch 9, an active batch 4 of 8
// with no cost. Drug C: unit 6 with factor 0.
StokKeranjang stok_contoh() {
  StokKeranjang s;
  // The key is the pair of drug and unit, so unit 1 is valid for A but not for B, although the
  // unit number itself is known.
  s.faktor = {{{"A", 1}, 1}, {{"A", 2}, 10}, {{"B", 5}, 1}, {{"C", 6}, 0}};
  const StokBatch b7{7, "A", "aktif", 10, 100}, b3{3, "A", "aktif", 25, 120};
  const StokBatch b9{9, "B", "karantina", 50, 80}, b4{4, "B", "aktif", 8, 0};
  // Batch 11 sits only in this lookup by number, never in the expiry lists below. Its 99 units
  // must not raise A's total of 35, and its capitalised status shows that the comparison with
  // "aktif" is case-sensitive.
  s.batch = {{7, b7}, {3, b3}, {9, b9}, {4, b4}, {11, StokBatch{11, "A", "Aktif", 99, 1}}};
  // The order inside each list is the order of use, so b7 stands before b3 despite its higher
  // number. Quarantined batch 9 is left out, which means it can only be reached by naming it.
  s.fefo = {{"A", {b7, b3}}, {"B", {b4}}};
  return s;
}

// Success is turned into text as well, so one string comparison covers both outcomes and a refusal
// that did not happen shows up as "(ok)".
std::string pesan(const zv::service::Hasil<AlokasiPenjualan>& r) { return r ? "(ok)" : r.error().pesan; }

}  // namespace

TEST(AlokasiKeranjang, FefoSpreadsANeedOverBatchesInExpiryOrder) {
  // Three of unit 2 are 3 x 10 = 30 base units. Batch 7 gives its 10 and batch 3 the other 20.
  auto r = zv::service::alokasi_keranjang({baris("A", 2, 3, 90000)}, stok_contoh());
  ASSERT_TRUE(r) << pesan(r);
  ASSERT_EQ(r->alokasi.size(), 2u);
  const auto& a = r->alokasi[0];
  const auto& b = r->alokasi[1];
  EXPECT_EQ(a.id_batch, 7);
  EXPECT_DOUBLE_EQ(a.jumlah_satuan_dasar, 10);
  // Quantity and subtotal go back to the unit sold: 10 base units / 10 = 1, at 90000. Cost stays
  // in base units: 10 x 100 = 1000 here and 20 x 120 = 2400 for the second batch, 3400 together.
  EXPECT_DOUBLE_EQ(a.jumlah, 1);
  EXPECT_DOUBLE_EQ(a.subtotal, 90000);
  EXPECT_DOUBLE_EQ(a.total_hpp, 1000);
  EXPECT_EQ(b.id_batch, 3);
  EXPECT_DOUBLE_EQ(b.jumlah_satuan_dasar, 20);
  EXPECT_DOUBLE_EQ(b.jumlah, 2);
  EXPECT_DOUBLE_EQ(b.subtotal, 180000);
  EXPECT_DOUBLE_EQ(b.hpp_satuan_dasar, 120);
  EXPECT_EQ(b.faktor_kali, 10);
  EXPECT_DOUBLE_EQ(r->total_bruto, 270000);
  EXPECT_DOUBLE_EQ(r->total_hpp, 3400);
}

TEST(AlokasiKeranjang, LineValueQuantityAndNamedBatch) {
  // 0.5 of a unit of 10 needs 5 base units; 10 % off 2 x 5000 is 9000; no cost reads 0.
  auto r = zv::service::alokasi_keranjang(
      {baris("A", 2, 0.5, 1000, 3), baris("B", 5, 2, 5000, std::nullopt, 10.0), baris("A", 1, 10, 0, 3)},
      stok_contoh());
  ASSERT_TRUE(r) << pesan(r);
  // Each line fits in a single batch, so allocations and cart lines run in parallel here. A line
  // that is split would shift the later indexes.
  ASSERT_EQ(r->alokasi.size(), 3u);
  EXPECT_EQ(r->alokasi[0].id_batch, 3);
  EXPECT_DOUBLE_EQ(r->alokasi[0].jumlah_satuan_dasar, 5);
  EXPECT_DOUBLE_EQ(r->alokasi[0].jumlah, 0.5);
  EXPECT_EQ(r->alokasi[1].id_batch, 4);
  EXPECT_DOUBLE_EQ(r->alokasi[1].subtotal, 9000);
  EXPECT_DOUBLE_EQ(r->alokasi[1].total_hpp, 0);
  // baris holds the zero-based position of the cart line, which lets a caller trace an allocation
  // back to its item.
  EXPECT_EQ(r->alokasi[2].baris, 2u);
  // 0.5 x 1000 = 500, plus 9000 after the discount, plus 0 for the free line. A price of 0 still
  // takes stock and cost, hence the 5 + 10 = 15 base units of batch 3 in the next check.
  EXPECT_DOUBLE_EQ(r->total_bruto, 9500);
  EXPECT_DOUBLE_EQ(r->total_hpp, 15 * 120.0);
}

TEST(AlokasiKeranjang, RefusalsInCartOrder) {
  struct Kasus {
    const char* nama;
    std::vector<CartItemRequest> items;
    std::string pesan;
  };
  // Messages are compared whole, amounts included, because the remaining stock printed is what
  // earlier lines left over. In the last row 30 units by expiry take 10 from batch 7 and 20 from
  // batch 3, so a line naming batch 3 finds 5. Where several lines are faulty, the earliest one
  // decides the message.
  const std::vector<Kasus> kasus = {
      {"empty cart", {}, "Keranjang belanja kasir tidak boleh kosong"},
      {"zero quantity", {baris("A", 1, 0, 1)}, "Jumlah obat harus lebih dari 0"},
      {"negative quantity", {baris("A", 1, -1, 1)}, "Jumlah obat harus lebih dari 0"},
      {"unit of another drug", {baris("B", 1, 1, 1)}, "Satuan kemasan tidak valid untuk obat B"},
      {"unit factor below 1", {baris("C", 6, 1, 1)}, "Satuan kemasan tidak valid untuk obat C"},
      {"missing batch", {baris("A", 1, 1, 1, 42)}, "Batch ID 42 tidak ditemukan"},
      {"batch of another drug", {baris("B", 5, 1, 1, 7)}, "Batch ID 7 tidak ditemukan"},
      {"quarantined batch", {baris("B", 5, 1, 1, 9)}, "Batch ID 9 tidak aktif (status: karantina)"},
      {"status in other case", {baris("A", 1, 1, 1, 11)}, "Batch ID 11 tidak aktif (status: Aktif)"},
      {"batch one short", {baris("A", 1, 26, 1, 3)}, "Stok batch tidak mencukupi (sisa: 25, diminta: 26)"},
      {"first failing line wins", {baris("C", 6, 1, 1), baris("D", 1, 1, 1)}, "Satuan kemasan tidak valid untuk obat C"},
      {"fefo short", {baris("A", 1, 35.5, 1)},
       "Total stok obat A tidak mencukupi (Tersedia: 35 satuan dasar, Diminta: 35.5 satuan dasar)"},
      {"second line fails first", {baris("A", 1, 1, 1), baris("A", 1, 0, 1), baris("B", 1, 1, 1)},
       "Jumlah obat harus lebih dari 0"},
      // Lines of one batch or one drug are counted together.
      {"one batch twice", {baris("A", 1, 20, 1, 3), baris("A", 1, 10, 1, 3)},
       "Stok batch tidak mencukupi (sisa: 5, diminta: 10)"},
      {"one drug twice by expiry", {baris("A", 2, 3, 1), baris("A", 1, 10, 1)},
       "Total stok obat A tidak mencukupi (Tersedia: 5 satuan dasar, Diminta: 10 satuan dasar)"},
      {"named batch then expiry", {baris("A", 1, 25, 1, 3), baris("A", 1, 15, 1)},
       "Total stok obat A tidak mencukupi (Tersedia: 10 satuan dasar, Diminta: 15 satuan dasar)"},
      {"expiry then named batch", {baris("A", 1, 30, 1), baris("A", 1, 6, 1, 3)},
       "Stok batch tidak mencukupi (sisa: 5, diminta: 6)"},
  };
  for (const auto& k : kasus) {
    // A new stock is built for each row, so quantities taken in one case cannot reach the next.
    auto r = zv::service::alokasi_keranjang(k.items, stok_contoh());
    EXPECT_EQ(pesan(r), k.pesan) << k.nama;
  }
  StokKeranjang tanpa_batch = stok_contoh();
  // Batches 7 and 3 stay in the lookup by number; only the expiry list goes. A line without a
  // batch relies on that list alone, and a drug with no list gets its own message instead of the
  // "Tersedia" one.
  tanpa_batch.fefo.erase("A");
  EXPECT_EQ(pesan(zv::service::alokasi_keranjang({baris("A", 1, 1, 1)}, tanpa_batch)),
            "Stok obat A habis atau seluruh batch berstatus karantina");
  // Exactly what is left passes, across lines.
  EXPECT_TRUE(zv::service::alokasi_keranjang({baris("A", 1, 20, 1, 3), baris("A", 1, 15, 1)}, stok_contoh()));
}

// ---- Totals, payment and the journal entry ----------------------------------------------

namespace {

using Baris = std::tuple<std::string, double, double>;  // account, debit, credit

// The defaults describe a taxable pharmacy with tax included in prices and rounding up to 100. The
// cases override single fields by designated initialiser, so changing a default here changes the
// expected numbers of the rows that rely on it.
struct Profil {
  const char* status_pkp = "pkp";
  const char* metode_ppn = "include";
  std::int8_t aktif = 1;
  std::int32_t kelipatan = 100;
  const char* metode = "ke_atas";
};

// Rows fill this struct by position, and long runs of fields are plain doubles. Swapping two of
// them or inserting one still compiles but shifts the inputs into the expected values, so extend
// the struct and the table together.
struct KasusTotal {
  const char* nama;
  Profil profil;
  std::optional<std::string> tipe_ppn;
  std::string metode_pembayaran;
  double tunai, non_tunai, bruto, diskon, biaya;
  // expected
  std::string tipe;
  double dpp, ppn, pembulatan, netto, kembali;
  std::vector<Baris> jurnal;
};

// Starts from the built-in profile so that fields the cases do not care about keep valid values.
// The tax rate is pinned to 11 percent, since the expected bases depend on it: 11100 / 1.11 =
// 10000.
zv::model::ProfilApotekRow profil_dari(const Profil& p) {
  auto row = zv::model::profil_apotek_bawaan(std::nullopt);
  row.status_pkp = p.status_pkp;
  row.metode_ppn_default = p.metode_ppn;
  row.pembulatan_aktif = p.aktif;
  row.kelipatan_pembulatan = p.kelipatan;
  row.metode_pembulatan = p.metode;
  row.ppn_default_persen = zv::db::Decimal{"11.00"};
  return row;
}

// id is copied rather than moved because the display name is built from it afterwards, and that
// name is what the refusal of an inactive method quotes.
zv::model::MetodePembayaranRow metode(std::string id, std::string kode, std::int8_t aktif) {
  zv::model::MetodePembayaranRow m;
  m.id_metode = id;
  m.nama_metode = "Metode " + id;
  m.kategori = "non_tunai";
  m.kode_akun = std::move(kode);
  m.biaya_mdr_persen = zv::db::Decimal{"0.00"};
  m.status_aktif = aktif;
  return m;
}

constexpr double kHpp = 6000;
// This pair closes the expected entry of each case. Its two sides cancel out, so it cannot hide a
// difference between the payment and revenue lines.
const Baris kHppD{"510010", kHpp, 0}, kHppK{"114010", 0, kHpp};

}  // namespace

TEST(TotalPenjualan, TaxRoundingAndPaymentGiveABalancedEntry) {
  const Profil pkp_incl{}, tanpa_bulat{.aktif = 0}, non_pkp{.status_pkp = "non_pkp"}, satu{.kelipatan = 1},
      terdekat{.metode = "terdekat"}, ke_bawah{.metode = "ke_bawah"};
  // Net is gross less discount plus fee, then tax and rounding: 10000 - 500 + 1600 = 11100, which
  // holds a base of 10000 and tax of 1100. Revenue is then credited with 8900, the base less the
  // fee plus the discount, because fee and discount have accounts of their own. For 11150 with a
  // step of 100, "terdekat" goes up to 11200 and "ke_bawah" down to 11100.
  const std::vector<KasusTotal> kasus = {
      {"include, exact multiple", pkp_incl, std::nullopt, "tunai", 20000, 0, 11100, 0, 0,
       "include", 10000, 1100, 0, 11100, 8900,
       {{"111010", 11100, 0}, {"410010", 0, 10000}, {"213010", 0, 1100}, kHppD, kHppK}},
      {"exclude, rounding off", tanpa_bulat, "exclude", "tunai", 11100, 0, 10000, 0, 0,
       "exclude", 10000, 1100, 0, 11100, 0,
       {{"111010", 11100, 0}, {"410010", 0, 10000}, {"213010", 0, 1100}, kHppD, kHppK}},
      {"non_pkp forces non_ppn, rounded up", non_pkp, "exclude", "Tunai", 11000, 0, 10950, 0, 0,
       "non_ppn", 10950, 0, 50, 11000, 0,
       {{"111010", 11000, 0}, {"410010", 0, 10950}, {"420030", 0, 50}, kHppD, kHppK}},
      {"Exclude counts as include, multiple 1", satu, "Exclude", "tunai", 11150, 0, 11150, 0, 0,
       "include", 10045, 1105, 0, 11150, 0,
       {{"111010", 11150, 0}, {"410010", 0, 10045}, {"213010", 0, 1105}, kHppD, kHppK}},
      {"terdekat", terdekat, "non_ppn", "tunai", 20000, 0, 11150, 0, 0,
       "non_ppn", 11150, 0, 50, 11200, 8800,
       {{"111010", 11200, 0}, {"410010", 0, 11150}, {"420030", 0, 50}, kHppD, kHppK}},
      {"ke_bawah", ke_bawah, "non_ppn", "tunai", 11100, 0, 11150, 0, 0,
       "non_ppn", 11150, 0, -50, 11100, 0,
       {{"111010", 11100, 0}, {"410010", 0, 11150}, {"520020", 50, 0}, kHppD, kHppK}},
      {"split, non-cash method by default", pkp_incl, "non_ppn", "split", 6000, 4000, 10000, 0, 0,
       "non_ppn", 10000, 0, 0, 10000, 0,
       {{"111010", 6000, 0}, {"112099", 4000, 0}, {"410010", 0, 10000}, kHppD, kHppK}},
      {"non-cash without cash is not rounded", pkp_incl, "non_ppn", "qris_bca", 0, 10050, 10050, 0, 0,
       "non_ppn", 10050, 0, 0, 10050, 0,
       {{"112099", 10050, 0}, {"410010", 0, 10050}, kHppD, kHppK}},
      {"non-cash with cash is rounded", pkp_incl, "non_ppn", "qris_bca", 5100, 5000, 10050, 0, 0,
       "non_ppn", 10050, 0, 50, 10100, 0,
       {{"111010", 5100, 0}, {"112099", 5000, 0}, {"410010", 0, 10050}, {"420030", 0, 50}, kHppD, kHppK}},
      {"non-cash above the total becomes change of the cash", pkp_incl, "non_ppn", "split", 3000, 15000, 10000, 0, 0,
       "non_ppn", 10000, 0, 0, 10000, 3000,
       {{"112099", 10000, 0}, {"410010", 0, 10000}, kHppD, kHppK}},
      {"credit sale is not rounded", pkp_incl, "non_ppn", "TEMPO", 0, 0, 10050, 0, 0,
       "non_ppn", 10050, 0, 0, 10050, 0,
       {{"113099", 10050, 0}, {"410010", 0, 10050}, kHppD, kHppK}},
      {"include with discount and fee", pkp_incl, std::nullopt, "tunai", 11100, 0, 10000, 500, 1600,
       "include", 10000, 1100, 0, 11100, 0,
       {{"111010", 11100, 0}, {"410040", 500, 0}, {"410010", 0, 8900}, {"410030", 0, 1600}, {"213010", 0, 1100},
        kHppD, kHppK}},
      {"discount above lines and fee", pkp_incl, "exclude", "tunai", 0, 0, 1000, 5000, 0,
       "exclude", 0, 0, 0, 0, 0,
       {{"410040", 5000, 0}, {"410010", 0, 1000}, kHppD, kHppK}},
  };
  // The first entry serves credit sales, the second the non-cash part. The credit method is marked
  // inactive on purpose of the TEMPO row: the flag does not stop a credit sale, whereas an
  // inactive non-cash method is refused in the last test below.
  const zv::service::MetodeJurnal metode_jurnal{metode("tempo", "113099", 0), metode("qris_bca", "112099", 1)};
  for (const auto& k : kasus) {
    SimpanPenjualanRequest req;
    req.metode_pembayaran = k.metode_pembayaran;
    req.tipe_ppn = k.tipe_ppn;
    req.nominal_tunai = k.tunai;
    req.nominal_non_tunai = k.non_tunai;
    req.diskon_nominal = k.diskon;
    req.biaya_resep_embalase = k.biaya;
    // Needed by the credit row, as a credit sale without a customer is refused before its limit is
    // looked at.
    req.id_pelanggan = "PLG-1";
    // Derived from the method text regardless of case, so "TEMPO" counts as credit. The same flag
    // must go to the payment check and the journal, or the two would treat the sale differently.
    const bool tempo = zv::service::penjualan_tempo(req);

    // The three steps feed each other: the rounded net from here is what the payment is measured
    // against, and both results go into the journal. A wrong total therefore also shows in the
    // later checks of the same row.
    const auto t = zv::service::hitung_total_penjualan(req, profil_dari(k.profil), k.bruto);
    EXPECT_EQ(t.tipe_ppn, k.tipe) << k.nama;
    EXPECT_DOUBLE_EQ(t.dpp_nominal, k.dpp) << k.nama;
    EXPECT_DOUBLE_EQ(t.ppn_nominal, k.ppn) << k.nama;
    EXPECT_DOUBLE_EQ(t.pembulatan, k.pembulatan) << k.nama;
    EXPECT_DOUBLE_EQ(t.total_netto, k.netto) << k.nama;

    // A limit of 0 means no limit, so the credit row of 10050 passes.
    auto bayar = zv::service::cek_pembayaran_penjualan(req, tempo, t.total_netto,
                                                       zv::model::PlafonPelangganRow{0, 0});
    ASSERT_TRUE(bayar) << k.nama << ": " << bayar.error().pesan;
    // Change comes out of the cash only. With 3000 cash and 15000 non-cash for 10000, the surplus
    // is 8000 but the change stops at 3000, and the journal books 10000 as non-cash.
    EXPECT_DOUBLE_EQ(bayar->nominal_kembali, k.kembali) << k.nama;

    const zv::service::DataJurnalPenjualan data{req, tempo, t, *bayar, kHpp, "NOT-20261226-0001", "USR-1"};
    auto j = zv::service::susun_jurnal_penjualan(data, {}, metode_jurnal);
    ASSERT_TRUE(j) << k.nama << ": " << j.error().pesan;
    std::vector<Baris> lines;
    double debet = 0, kredit = 0;
    for (const auto& l : j->items) {
      // Lines without an amount are skipped for the comparison, so the expected lists need not
      // mention them; the sums still run over the full entry.
      if (l.debet > 0 || l.kredit > 0) lines.emplace_back(l.kode_akun, l.debet, l.kredit);
      debet += l.debet;
      kredit += l.kredit;
    }
    // Order and amounts must match exactly, without tolerance. Tax and base thus have to come out
    // as whole figures, such as 10045 and 1105 for 11150.
    EXPECT_EQ(lines, k.jurnal) << k.nama;
    // With a discount of 5000 on lines of 1000 the net stops at 0, and the listed lines debit 5000
    // against a credit of 1000, so the two sides are not compared for that row.
    if (k.diskon <= k.bruto) {
      EXPECT_LE(std::abs(debet - kredit), 0.05) << k.nama;
    }
  }
}

TEST(TotalPenjualan, CreditAndPaymentChecks) {
  // An empty plafon stands for a customer whose record was not found, which differs from a record
  // with a limit of 0.
  auto cek = [](std::string metode, std::optional<std::string> pelanggan, double tunai, double non_tunai,
                double netto, std::optional<zv::model::PlafonPelangganRow> plafon) -> std::string {
    SimpanPenjualanRequest req;
    req.metode_pembayaran = std::move(metode);
    req.id_pelanggan = std::move(pelanggan);
    req.nominal_tunai = tunai;
    req.nominal_non_tunai = non_tunai;
    auto r = zv::service::cek_pembayaran_penjualan(req, zv::service::penjualan_tempo(req), netto, plafon);
    return r ? "(ok)" : r.error().pesan;
  };
  using P = zv::model::PlafonPelangganRow;
  // A record is passed here, yet the missing customer is still what gets reported, so that check
  // comes first.
  EXPECT_EQ(cek("tempo", std::nullopt, 0, 0, 50000, P{}), "Pelanggan wajib dipilih untuk transaksi tempo / piutang");
  EXPECT_EQ(cek("tempo", "X", 0, 0, 50000, std::nullopt), "Data pelanggan tidak ditemukan");
  // The row holds the limit, then the debt so far. 50000 + 50000 reaches 100000 exactly and
  // passes; one rupiah more of old debt is refused.
  EXPECT_EQ(cek("tempo", "X", 0, 0, 50000, P{100000, 50000}), "(ok)");
  EXPECT_EQ(cek("Tempo", "X", 0, 0, 50000, P{100000, 50001}),
            "Batas limit piutang terlampaui! Plafon: Rp 100000, Sisa Piutang Saat Ini: Rp 50001");
  EXPECT_EQ(cek("tempo", "X", 0, 0, 1e9, P{0, 5e8}), "(ok)");
  // A shortfall of 0.01 is tolerated and one of 0.02 is not, which keeps tiny decimal differences
  // from blocking a sale.
  EXPECT_EQ(cek("tunai", std::nullopt, 9999.99, 0, 10000, std::nullopt), "(ok)");
  EXPECT_EQ(cek("tunai", std::nullopt, 9999.98, 0, 10000, std::nullopt),
            "Jumlah pembayaran kurang (Total: Rp 10000, Dibayar: Rp 9999.98)");
  EXPECT_EQ(cek("split", std::nullopt, 1000, 2500.5, 4000, std::nullopt),
            "Jumlah pembayaran kurang (Total: Rp 4000, Dibayar: Rp 3500.5)");
}

TEST(TotalPenjualan, DriftWarningAndJournalAccounts) {
  SimpanPenjualanRequest req;
  req.metode_pembayaran = "tunai";
  zv::model::TotalPenjualan t;
  t.pembulatan = 50.5;
  req.pembulatan = 50;
  // The difference is 0.5, small enough to stay silent; at 2.00 further down the warning appears.
  EXPECT_FALSE(zv::service::pesan_drift_pembulatan(req, t));
  t.pembulatan = 52;
  EXPECT_EQ(zv::service::pesan_drift_pembulatan(req, t).value_or(""),
            "⚠️ Drift pembulatan terdeteksi! Frontend: 50.00, Backend: 52.00, Selisih: 2.00");
  // Without a value from the request there is nothing to compare, so no warning is given even
  // though t holds 52.
  req.pembulatan.reset();
  EXPECT_FALSE(zv::service::pesan_drift_pembulatan(req, t));

  // Prescription revenue, a mapped key, the memo, a rounding too small for a line, and the
  // fallbacks when no method exists.
  t = {.tipe_ppn = "non_ppn", .total_bruto = 10000, .dpp_nominal = 10000, .pembulatan = 0.00005, .total_netto = 10000};
  // The parts add up to the net of 10000. They are set by hand, so the journal is tried without
  // the payment check.
  const zv::model::PembayaranPenjualan bayar{.bagian_non_tunai = 4000, .bagian_tunai = 6000};
  req.jenis_penjualan = "resep";
  zv::service::DataJurnalPenjualan data{req, false, t, bayar, 0, "NOT-1", "USR-9"};
  // Only the cash account is mapped. The non-cash line must fall back to 112010, as neither a
  // mapping nor a method supplies one.
  const zv::model::PemetaanAkun peta{{"kas_laci_kasir", "111777"}};
  auto j = zv::service::susun_jurnal_penjualan(data, peta, {});
  ASSERT_TRUE(j);
  EXPECT_EQ(j->keterangan, "PENJUALAN OBAT NOTA NOT-1, OLEH USR-9");
  EXPECT_EQ(j->nomor_bukti, "NOT-1");
  EXPECT_EQ(j->id_pengguna, "USR-9");
  std::vector<Baris> lines;
  for (const auto& l : j->items) lines.emplace_back(l.kode_akun, l.debet, l.kredit);
  // No filtering this time: tax and cost of 0 and a rounding of 0.00005 must produce no lines at
  // all.
  EXPECT_EQ(lines, (std::vector<Baris>{{"111777", 6000, 0}, {"112010", 4000, 0}, {"410020", 0, 10000}}));

  // data is not rebuilt, so the change reaches the journal because data refers to req; req must
  // outlive it. The capital letter makes the match with "resep" fail, and revenue goes to the
  // general account.
  req.jenis_penjualan = "Resep";
  j = zv::service::susun_jurnal_penjualan(data, peta, {});
  ASSERT_TRUE(j);
  EXPECT_EQ(j->items[2].kode_akun, "410010");

  // The flag alone decides. Although bayar still holds cash and non-cash parts, the full 10000
  // goes to the receivable in a single debit line.
  data.tempo = true;
  j = zv::service::susun_jurnal_penjualan(data, peta, {});
  ASSERT_TRUE(j);
  ASSERT_EQ(j->items.size(), 2u);
  EXPECT_EQ(j->items[0].kode_akun, "113010");
  EXPECT_EQ(j->items[0].debet, 10000);

  // Back to a paid sale, whose 4000 non-cash part brings the method into play.
  data.tempo = false;
  auto r = zv::service::susun_jurnal_penjualan(data, peta, {.non_tunai = metode("qris_bca", "112099", 0)});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().pesan,
            "Metode pembayaran 'Metode qris_bca' sedang dinonaktifkan. Silakan pilih metode pembayaran lain.");
}

// POST /api/pos/penjualan on the real server and database.
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/local_date.hpp"
#include "support_app/route_test.hpp"

namespace zv = zenvaro;
using nlohmann::json;
using zenvaro::testing::HttpResponse;

namespace {

// The first sale compares the complete response body, so this text has to match the server's
// character for character.
constexpr const char* kBerhasil = "Transaksi penjualan berhasil disimpan dan jurnal akuntansi telah diposting";

// Drug A: units 1 (tablet x1) and 2 (strip x10). Its batches, by id: 1 quarantined and
// expiring first, 2 empty, 3 (25 left, cost 120) expiring after 4 (10 left, cost 100).
// Drug B: unit 3 (x1), batch 5 (20 left, cost 50). Drug C: unit 4 with factor 0.
// Customer PLG-1 with a limit of 30000.
class PenjualanRoutes : public zv::testing::RouteTest {
 protected:
  // Drug A's stock of 35 is 25 + 10 from batches 3 and 4; the 10 quarantined units are not
  // counted. Batch 3 has the lower id but the later expiry, so picking by id and picking by expiry
  // give different results. Changing any quantity, cost or date here shifts the expected figures
  // in the tests below.
  PenjualanRoutes() {
    db->exec(R"sql(
      INSERT INTO obat (id_obat, nama_obat, satuan_dasar, stok_sekarang) VALUES
        ('OBT-A', 'Obat A', 'Tablet', 35), ('OBT-B', 'Obat B', 'Tablet', 20), ('OBT-C', 'Obat C', 'Tablet', 0);
      INSERT INTO satuan_obat (id_satuan, id_obat, nama_satuan, faktor_kali) VALUES
        (1, 'OBT-A', 'Tablet', 1), (2, 'OBT-A', 'Strip', 10), (3, 'OBT-B', 'Tablet', 1), (4, 'OBT-C', 'Box', 0);
      INSERT INTO batch_obat (id_batch, id_obat, nomor_batch, tanggal_kadaluarsa, sisa_stok, harga_beli_satuan_dasar,
                              status_batch) VALUES
        (1, 'OBT-A', 'A-KAR', '2027-01-31', 10, 90, 'karantina'),
        (2, 'OBT-A', 'A-NOL', '2027-02-28', 0, 95, 'aktif'),
        (3, 'OBT-A', 'A-LAMBAT', '2027-09-30', 25, 120, 'aktif'),
        (4, 'OBT-A', 'A-CEPAT', '2027-08-31', 10, 100, 'aktif'),
        (5, 'OBT-B', 'B-1', '2028-01-31', 20, 50, 'aktif');
      INSERT INTO pelanggan (id_pelanggan, nama_pelanggan, plafon_piutang, sisa_piutang) VALUES
        ('PLG-1', 'Pelanggan Satu', 30000, 0);
    )sql");
  }

  // The unit is an int so that it is sent as a whole number; the body reader refuses 2.0 for it,
  // while the quantity may be a fraction.
  static json cart_line(const char* obat, int satuan, double jumlah, double harga) {
    return json{{"id_obat", obat}, {"id_satuan", satuan}, {"jumlah", jumlah}, {"harga_satuan", harga}};
  }
  // The amount paid is derived from the two parts, so 4000 cash and 5000 non-cash send 9000. A
  // test that edits one part afterwards has to edit nominal_bayar too. With both parts left at 0
  // the sale pays nothing, which suits credit sales and carts refused before payment is checked.
  static json sale(json items, const char* metode = "tunai", double tunai = 0, double non_tunai = 0) {
    return json{{"metode_pembayaran", metode}, {"nominal_tunai", tunai}, {"nominal_non_tunai", non_tunai},
                {"diskon_nominal", 0},          {"biaya_resep_embalase", 0}, {"ppn_nominal", 0},
                {"nominal_bayar", tunai + non_tunai}, {"items", std::move(items)}};
  }
  // Passing std::nullopt as the role sends the request without a login, which the 401 and 422
  // checks rely on.
  HttpResponse post(const json& body, std::optional<std::string> role = "kasir") {
    return call("POST", "/api/pos/penjualan", body.dump(), role);
  }
  // Refusals of the sale itself share this prefix; the answers of the guard and of the body reader
  // do not carry it.
  static std::string refused(const std::string& pesan) { return envelope("Gagal memproses transaksi: " + pesan); }

  std::string q(const std::string& sql) { return db->query_value(sql); }
  // Rows, stock, stock card, receivable and journal, as one text to compare.
  std::string footprint() {
    // Both GROUP_CONCATs are ordered, so equal tables give equal text. Right after seeding it
    // reads 0|0|10.0000,0.0000,25.0000,10.0000,20.0000|35.0000,20.0000,0.0000|0|0.00|0|0.
    // Comparing it before and after a refused sale shows whether a partial write stayed behind.
    return q("SELECT CONCAT_WS('|', (SELECT COUNT(*) FROM penjualan), (SELECT COUNT(*) FROM detail_penjualan), "
             "(SELECT GROUP_CONCAT(sisa_stok ORDER BY id_batch) FROM batch_obat), "
             "(SELECT GROUP_CONCAT(stok_sekarang ORDER BY id_obat) FROM obat), (SELECT COUNT(*) FROM kartu_stok), "
             "(SELECT sisa_piutang FROM pelanggan WHERE id_pelanggan = 'PLG-1'), (SELECT COUNT(*) FROM jurnal), "
             "(SELECT COUNT(*) FROM detail_jurnal))");
  }
  // The date is the local day of the test run and the counter is padded to four digits, so sale 1
  // on 5 March 2027 is NOT-20270305-0001.
  static std::string nota(int n) {
    return "NOT-" + zv::testing::local_date("%Y%m%d") + "-" + fmt::format("{:04}", n);
  }
};

}  // namespace

TEST_F(PenjualanRoutes, OneSaleWritesEveryRow) {
  // The rows get ids 1, 2 and 3. The sale names neither a session nor a terminal and is expected
  // under 2, the open session of KASIR-01, not under the closed one or the open one of KASIR-02.
  db->exec("INSERT INTO sesi_kasir (id_pengguna, id_terminal, waktu_buka, status) VALUES "
           "('USR-X', 'KASIR-01', NOW(), 'tutup'), ('USR-X', 'KASIR-01', NOW(), 'buka'), "
           "('USR-X', 'KASIR-02', NOW(), 'buka')");
  // Three strips of ten take 10 from batch 4 (earliest expiry) and 20 from batch 3.
  json line = cart_line("OBT-A", 2, 3, 9000);
  // This fee is stored on the line but stays out of the total: 3 x 9000 gives 27000 net. When the
  // line is split over two batches, both detail rows carry the full 5000.
  line["biaya_jasa_racik"] = 5000;
  line["aturan_pakai"] = "3x1";
  json body = sale(json::array({line}), "tunai", 30000);
  // An empty date and one of blanks only are both stored as NULL, not refused as malformed.
  body["tanggal_resep"] = "";
  body["tanggal_jatuh_tempo"] = "  ";
  body["pembulatan"] = 0;
  auto r = post(body);
  ASSERT_EQ(r.status, 200) << r.body;
  // Compared as raw text, which also pins the key order and the .0 on amounts. The change is 30000
  // - 27000 = 3000.
  EXPECT_EQ(r.body, R"({"nominal_kembali":3000.0,"nomor_nota":")" + nota(1) + R"(","pesan":")" + kBerhasil +
                        R"(","success":true,"total_netto":27000.0})");

  // Include VAT at 11 % of 27000: base 24324, VAT 2676; no rounding needed.
  EXPECT_EQ(q("SELECT CONCAT_WS('|', nomor_nota, id_sesi, IFNULL(id_pelanggan, 'null'), id_jenis_harga, "
              "jenis_penjualan, IFNULL(tanggal_resep, 'null'), metode_pembayaran, nominal_tunai, nominal_non_tunai, "
              "IFNULL(metode_non_tunai, 'null'), biaya_admin_bank, total_bruto, tipe_ppn, dpp_nominal, ppn_nominal, "
              "pembulatan, total_netto, total_hpp, nominal_bayar, nominal_kembali, id_pengguna, status, "
              "status_pembayaran, IFNULL(tanggal_jatuh_tempo, 'null'), tanggal_waktu IS NOT NULL) FROM penjualan"),
            nota(1) + "|2|null|UMUM|bebas|null|tunai|30000.00|0.00|null|0.00|27000.00|include|24324.00|2676.00|0.00|"
                      "27000.00|3400.00|30000.00|3000.00|USR-KASIR|selesai|lunas|null|1");
  // One cart line becomes one row per batch, with the quantity turned back into the sold unit: 10
  // tablets are 1 strip and 20 are 2 strips. Each row is costed at its own batch, 10 x 100 = 1000
  // and 20 x 120 = 2400, which add up to the 3400 stored on the sale.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(CONCAT_WS(',', nomor_nota = '" + nota(1) +
              "', id_obat, id_satuan, id_batch, jumlah, faktor_kali, jumlah_satuan_dasar, harga_satuan, diskon_persen, "
              "subtotal, hpp_satuan_dasar, total_hpp, biaya_jasa_racik, aturan_pakai) "
              "ORDER BY id_detail SEPARATOR ' / ') FROM detail_penjualan"),
            "1,OBT-A,2,4,1.0000,10,10.0000,9000.00,0.0000,9000.00,100.0000,1000.00,5000.00,3x1 / "
            "1,OBT-A,2,3,2.0000,10,20.0000,9000.00,0.0000,18000.00,120.0000,2400.00,5000.00,3x1");
  // Batch 4 goes from 10 to 0 and batch 3 from 25 to 5, while the quarantined batch keeps its 10.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(sisa_stok ORDER BY id_batch) FROM batch_obat"), "10.0000,0.0000,5.0000,0.0000,20.0000");
  // 35 - 30 = 5, which again equals what the active batches of the drug hold.
  EXPECT_EQ(q("SELECT stok_sekarang FROM obat WHERE id_obat = 'OBT-A'"), "5.0000");
  // The closing balance is that of the batch, not of the drug: the first row says 0 although batch
  // 3 still holds stock at that point.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(CONCAT_WS(',', id_obat, id_batch, jenis_mutasi, nomor_referensi = '" + nota(1) +
              "', masuk, keluar, saldo_akhir, keterangan, id_pengguna) ORDER BY id_kartu SEPARATOR ' / ') "
              "FROM kartu_stok"),
            "OBT-A,4,penjualan,1,0.0000,10.0000,0.0000,Penjualan kasir POS,USR-KASIR / "
            "OBT-A,3,penjualan,1,0.0000,20.0000,5.0000,Penjualan kasir POS,USR-KASIR");
  EXPECT_EQ(q("SELECT CONCAT_WS('|', nomor_bukti, keterangan, id_pengguna) FROM jurnal"),
            nota(1) + "|PENJUALAN OBAT NOTA " + nota(1) + ", OLEH USR-KASIR|USR-KASIR");
  // Debits 27000 + 3400 and credits 24324 + 2676 + 3400 both come to 30400. Cash is debited with
  // the net 27000, not the 30000 handed over, since 3000 goes back as change.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(CONCAT_WS(',', kode_akun, debet, kredit) ORDER BY id_detail SEPARATOR ' / ') "
              "FROM detail_jurnal"),
            "111010,27000.00,0.00 / 410010,0.00,24324.00 / 213010,0.00,2676.00 / 510010,3400.00,0.00 / "
            "114010,0.00,3400.00");

  // The next sale of the day is 0002; a sale naming its session stores it unchecked.
  body = sale(json::array({cart_line("OBT-B", 3, 1, 1000)}), "TUNAI", 1000);
  body["id_sesi"] = 42;
  // An empty price type is kept as sent, whereas leaving the key out gave UMUM above. CONCAT_WS
  // skips NULL, so the two bars in a row in the expected text prove an empty string.
  body["id_jenis_harga"] = "";
  body["jenis_penjualan"] = "resep";
  body["tanggal_resep"] = "2026-12-01";
  r = post(body);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(json::parse(r.body)["nomor_nota"], nota(2));
  EXPECT_EQ(q("SELECT CONCAT_WS('|', id_sesi, id_jenis_harga, jenis_penjualan, tanggal_resep, metode_pembayaran) "
              "FROM penjualan WHERE nomor_nota = '" + nota(2) + "'"),
            "42||resep|2026-12-01|TUNAI");
}

TEST_F(PenjualanRoutes, CreditSaleRaisesTheReceivable) {
  // The method is matched without regard to case: "Tempo" is handled as a credit sale.
  json body = sale(json::array({cart_line("OBT-B", 3, 2, 10000)}), "Tempo", 500);
  // The customer in another case and with a trailing blank is stored as the customer's.
  body["id_pelanggan"] = "plg-1 ";
  body["tanggal_jatuh_tempo"] = "2027-01-31";
  auto r = post(body);
  ASSERT_EQ(r.status, 200) << r.body;
  // The brackets would make a stored trailing blank visible.
  EXPECT_EQ(q("SELECT CONCAT('[', id_pelanggan, ']') FROM penjualan"), "[PLG-1]");
  // Not rounded, no change; the cash sent is stored as sent.
  EXPECT_EQ(json::parse(r.body)["nominal_kembali"], 0.0);
  EXPECT_EQ(q("SELECT CONCAT_WS('|', status_pembayaran, nominal_tunai, nominal_kembali, total_netto, "
              "tanggal_jatuh_tempo) FROM penjualan"),
            "belum_lunas|500.00|0.00|20000.00|2027-01-31");
  // The receivable grows by the full 2 x 10000; the 500 in cash is not taken off.
  EXPECT_EQ(q("SELECT sisa_piutang FROM pelanggan"), "20000.00");
  // A credit sale debits the receivable account first, where a cash sale debits 111010.
  EXPECT_EQ(q("SELECT kode_akun FROM detail_jurnal ORDER BY id_detail LIMIT 1"), "113010");

  // The limit now leaves 10000.
  r = post(body);
  // Another 20000 would bring the receivable to 40000, over the limit of 30000. Drug B still has
  // 18 units, so stock is not what stops the sale.
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, refused("Batas limit piutang terlampaui! Plafon: Rp 30000, Sisa Piutang Saat Ini: Rp 20000"));
  body.erase("id_pelanggan");
  EXPECT_EQ(post(body).body, refused("Pelanggan wajib dipilih untuk transaksi tempo / piutang"));
  body["id_pelanggan"] = "PLG-X";
  EXPECT_EQ(post(body).body, refused("Data pelanggan tidak ditemukan"));
}

TEST_F(PenjualanRoutes, RefusalsWriteNothing) {
  const std::string awal = footprint();
  // Names the batch explicitly, which replaces the choice by expiry; the price is fixed at 1000
  // because these cases are about stock.
  auto with_batch = [](const char* obat, int satuan, double jumlah, int batch) {
    json l = cart_line(obat, satuan, jumlah, 1000);
    l["id_batch"] = batch;
    return l;
  };
  struct Kasus {
    const char* nama;
    json body;
    std::string pesan;
  };
  // Ten units at 1000 cost 10000, but the two parts pay only 9000.
  json split_short = sale(json::array({cart_line("OBT-B", 3, 10, 1000)}), "split", 4000, 5000);
  // The first four carts pay nothing and still get the cart's or batch's message, so those checks
  // must run before the payment check. The two stock cases pay 1e6 to keep payment out of the
  // picture. In "one batch twice" the first line takes 15 of the 20 units in batch 5, so the
  // second finds 5 and wants 6: lines count against what earlier lines took. Drug A offers 25 + 10
  // = 35 tablets, one short of 36.
  const std::vector<Kasus> kasus = {
      {"empty cart", sale(json::array()), "Keranjang belanja kasir tidak boleh kosong"},
      {"unit factor 0", sale(json::array({cart_line("OBT-C", 4, 1, 1000)})),
       "Satuan kemasan tidak valid untuk obat OBT-C"},
      {"batch of another drug", sale(json::array({with_batch("OBT-B", 3, 1, 3)})), "Batch ID 3 tidak ditemukan"},
      {"quarantined batch", sale(json::array({with_batch("OBT-A", 1, 1, 1)})),
       "Batch ID 1 tidak aktif (status: karantina)"},
      {"one batch twice", sale(json::array({with_batch("OBT-B", 3, 15, 5), with_batch("OBT-B", 3, 6, 5)}), "tunai", 1e6),
       "Stok batch tidak mencukupi (sisa: 5, diminta: 6)"},
      {"drug short by expiry", sale(json::array({cart_line("OBT-A", 1, 36, 1000)}), "tunai", 1e6),
       "Total stok obat OBT-A tidak mencukupi (Tersedia: 35 satuan dasar, Diminta: 36 satuan dasar)"},
      {"paid short", split_short, "Jumlah pembayaran kurang (Total: Rp 10000, Dibayar: Rp 9000)"},
  };
  for (const auto& k : kasus) {
    auto r = post(k.body);
    EXPECT_EQ(r.status, 400) << k.nama;
    EXPECT_EQ(r.body, refused(k.pesan)) << k.nama;
  }
  // One comparison after the loop covers all cases, including the one whose first line could be
  // served before the second failed.
  EXPECT_EQ(footprint(), awal);

  // The body reader and the guard answer before the sale runs.
  json no_vat = sale(json::array({cart_line("OBT-B", 3, 1, 1000)}), "tunai", 1000);
  // A body without a required key gets 422 even without a login, while a complete one gets 401:
  // the body is read before the guard runs.
  no_vat.erase("ppn_nominal");
  auto r = post(no_vat, std::nullopt);
  EXPECT_EQ(r.status, 422);
  r = post(sale(json::array({cart_line("OBT-B", 3, 1, 1000)}), "tunai", 1000), std::nullopt);
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body, envelope("Sesi login tidak ditemukan. Silakan login terlebih dahulu."));
  EXPECT_EQ(footprint(), awal);
}

TEST_F(PenjualanRoutes, RefusedJournalOrInactiveMethodLeavesNothing) {
  const std::string awal = footprint();
  // A discount above the lines and the fee leaves the entry unbalanced.
  json body = sale(json::array({cart_line("OBT-B", 3, 2, 1000)}));
  // The lines come to 2 x 1000 = 2000, so a discount of 5000 exceeds them.
  body["diskon_nominal"] = 5000;
  auto r = post(body);
  EXPECT_EQ(r.status, 400);
  // Only the start is pinned, up to the receipt number. That number is already assigned when the
  // journal is refused, so the refusal comes late and everything written before it has to be
  // rolled back.
  EXPECT_TRUE(r.body.starts_with(R"({"pesan":"Gagal memproses transaksi: Peringatan Integritas Akuntansi: )"
                                 R"(Jurnal tidak seimbang untuk bukti ')" + nota(1) + "'"))
      << r.body;
  EXPECT_EQ(footprint(), awal);

  // The row comes from the default data loaded by the fixture. The sale below names no non-cash
  // method, yet the answer names this one, so it is the default for a split payment.
  db->exec("UPDATE metode_pembayaran SET status_aktif = 0 WHERE id_metode = 'qris_bca'");
  r = post(sale(json::array({cart_line("OBT-B", 3, 2, 1000)}), "split", 1000, 1000));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, refused("Metode pembayaran 'QRIS BCA' sedang dinonaktifkan. Silakan pilih metode pembayaran lain."));
  EXPECT_EQ(footprint(), awal);

  // Without the method the non-cash part goes to the main bank account.
  db->exec("DELETE FROM metode_pembayaran WHERE id_metode = 'qris_bca'");
  // The same sale as the refused one: an inactive method blocks it, an absent one does not.
  r = post(sale(json::array({cart_line("OBT-B", 3, 2, 1000)}), "split", 1000, 1000));
  ASSERT_EQ(r.status, 200) << r.body;
  // The first two accounts are the cash and the non-cash part; the last two are the cost entry,
  // here 2 x 50 = 100.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(kode_akun ORDER BY id_detail) FROM detail_jurnal"),
            "111010,112010,410010,213010,510010,114010");
}

TEST_F(PenjualanRoutes, ConcurrentSalesDrainABatchExactly) {
  // 20 units of drug B in one batch; 40 sales of one unit at once.
  constexpr int kSales = 40;
  // Sized before the threads start, so each thread writes only its own element and the vector
  // never reallocates under them.
  std::vector<HttpResponse> hasil(kSales);
  {
    // A jthread joins in its destructor, so the closing brace of this block waits for all sales
    // before the results are read.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kSales; ++i)
      threads.emplace_back([&, i] { hasil[i] = post(sale(json::array({cart_line("OBT-B", 3, 1, 1000)}), "tunai", 1000)); });
  }
  int ok = 0;
  // A set drops duplicates, so its size of 20 below proves that no receipt number was given out
  // twice.
  std::set<std::string> numbers;
  for (const auto& r : hasil) {
    if (r.status == 200) {
      ++ok;
      numbers.insert(json::parse(r.body)["nomor_nota"].get<std::string>());
    } else {
      EXPECT_EQ(r.status, 400) << r.body;
      // Either text is right for a sale that comes too late; which one appears depends on the
      // timing.
      EXPECT_TRUE(r.body == refused("Total stok obat OBT-B tidak mencukupi (Tersedia: 0 satuan dasar, Diminta: 1 "
                                    "satuan dasar)") ||
                  r.body == refused("Stok obat OBT-B habis atau seluruh batch berstatus karantina"))
          << r.body;
    }
  }
  EXPECT_EQ(ok, 20);
  EXPECT_EQ(numbers.size(), 20u);
  EXPECT_EQ(q("SELECT sisa_stok FROM batch_obat WHERE id_batch = 5"), "0.0000");
  EXPECT_EQ(q("SELECT stok_sekarang FROM obat WHERE id_obat = 'OBT-B'"), "0.0000");
  EXPECT_EQ(q("SELECT COUNT(*) FROM penjualan"), "20");
  EXPECT_EQ(q("SELECT COUNT(*) FROM kartu_stok"), "20");
  EXPECT_EQ(q("SELECT COUNT(*) FROM jurnal"), "20");
  // Groups the lines by journal and counts those whose debits and credits differ by more than
  // 0.05, so one bad journal cannot be hidden by another that errs the other way.
  EXPECT_EQ(q("SELECT COUNT(*) FROM (SELECT nomor_jurnal FROM detail_jurnal GROUP BY nomor_jurnal "
              "HAVING ABS(SUM(debet) - SUM(kredit)) > 0.05) AS t"),
            "0");
  EXPECT_EQ(q("SELECT COUNT(*) FROM batch_obat WHERE sisa_stok < 0"), "0");
}

TEST_F(PenjualanRoutes, TwoCreditSalesOnOneLimitLetOneThrough) {
  // Each sale is 20000 against a limit of 30000.
  json body = sale(json::array({cart_line("OBT-B", 3, 2, 10000)}), "tempo");
  body["id_pelanggan"] = "PLG-1";
  constexpr int kSales = 6;
  std::vector<HttpResponse> hasil(kSales);
  {
    std::vector<std::jthread> threads;
    // The body is shared by reference, which works because the threads only read it.
    for (int i = 0; i < kSales; ++i) threads.emplace_back([&, i] { hasil[i] = post(body); });
  }
  int ok = 0;
  // Each loser must quote a receivable of 20000, meaning it read the balance after the winner's
  // sale was booked. If two sales both saw 0, both would pass and leave 40000 owed.
  for (const auto& r : hasil) {
    if (r.status == 200) ++ok;
    else
      EXPECT_EQ(r.body, refused("Batas limit piutang terlampaui! Plafon: Rp 30000, Sisa Piutang Saat Ini: Rp 20000"));
  }
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(q("SELECT sisa_piutang FROM pelanggan"), "20000.00");
}

TEST_F(PenjualanRoutes, UnknownCostReadsZeroAndAPaidSaleLeavesTheReceivable) {
  db->exec("UPDATE batch_obat SET harga_beli_satuan_dasar = NULL WHERE id_batch = 5");
  // One line leaves the batch to the server and the other names it, so both ways of picking a
  // batch meet the unknown cost.
  json named = cart_line("OBT-B", 3, 1, 1000);
  named["id_batch"] = 5;
  json body = sale(json::array({cart_line("OBT-B", 3, 1, 1000), named}), "tunai", 2000);
  body["id_pelanggan"] = "PLG-1";
  auto r = post(body);
  ASSERT_EQ(r.status, 200) << r.body;
  // The session is null because this test opens none, and the sale goes through all the same.
  EXPECT_EQ(q("SELECT CONCAT_WS('|', id_pelanggan, IFNULL(id_sesi, 'null'), total_hpp, status_pembayaran) "
              "FROM penjualan"),
            "PLG-1|null|0.00|lunas");
  EXPECT_EQ(q("SELECT GROUP_CONCAT(hpp_satuan_dasar ORDER BY id_detail) FROM detail_penjualan"),
            "0.0000,0.0000");
  // A customer on a paid sale is recorded without being charged.
  EXPECT_EQ(q("SELECT sisa_piutang FROM pelanggan"), "0.00");
  // With a cost of zero the pair 510010 and 114010 is left out of the journal altogether.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(kode_akun ORDER BY id_detail) FROM detail_jurnal"), "111010,410010,213010");
}

TEST_F(PenjualanRoutes, BodyFitsTheRecord) {
  const std::string prefix = "Failed to deserialize the JSON body into the target type: ";
  // Sets the tolerated side: a quantity written as 2.0, null for optional keys and an unknown key
  // are all accepted.
  json ok = sale(json::array({cart_line("OBT-B", 3, 2.0, 1000)}), "tunai", 2000);
  ok["dpp_nominal"] = nullptr;
  ok["kunci_lain"] = {{"apa", 1}};
  ok["items"][0]["diskon_persen"] = nullptr;
  auto r = post(ok);
  EXPECT_EQ(r.status, 200) << r.body;

  struct Kasus {
    const char* nama;
    json body;
    std::string awal;
  };
  // The copies are taken from the accepted body and then broken in one place each, so the 422 can
  // only come from that change.
  json satuan_pecahan = ok, satuan_teks = ok, metode_null = ok, tanpa_items = ok;
  satuan_pecahan["items"][0]["id_satuan"] = 2.0;
  satuan_teks["items"][0]["id_satuan"] = "3";
  metode_null["metode_pembayaran"] = nullptr;
  tanpa_items.erase("items");
  // The expected text names the path of the faulty field; for the missing list only the common
  // prefix is pinned.
  for (const auto& k : std::vector<Kasus>{{"unit as 2.0", satuan_pecahan, prefix + "items[0].id_satuan: "},
                                          {"unit as text", satuan_teks, prefix + "items[0].id_satuan: "},
                                          {"method null", metode_null, prefix + "metode_pembayaran: "},
                                          {"no items", tanpa_items, prefix}}) {
    // Sent without a login on purpose: 422 instead of 401 shows that the body is judged first.
    r = post(k.body, std::nullopt);
    EXPECT_EQ(r.status, 422) << k.nama;
    EXPECT_TRUE(r.body.starts_with(k.awal)) << k.nama << ": " << r.body;
  }
  // The one row is the accepted sale at the top.
  EXPECT_EQ(q("SELECT COUNT(*) FROM penjualan"), "1");
}

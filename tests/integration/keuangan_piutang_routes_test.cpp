// Receivables on the real server and database: the list, a payment, its refusals, a
// failed posting, and payments at once with each other and with a return of the sale.
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/local_date.hpp"
#include "support_app/uang_route_test.hpp"

namespace zv = zenvaro;
using nlohmann::json;
using zenvaro::testing::HttpResponse;

namespace {

// nomor_dari rebuilds the whole success answer from this text, so a change of wording in the route
// has to be made here too.
constexpr const char* kBerhasil = "Pembayaran piutang berhasil dicatat";

// Customers PLG-1 (owes 100000) and PLG-2 (owes 40000); a retired cash account 111090.
// Drug OBT-A with one batch of 1000, for the sales that a return takes back.
class PiutangRoutes : public zv::testing::UangRouteTest {
 protected:
  PiutangRoutes() {
    // The balances are set by hand, and the tests' arithmetic starts from them. jual_tempo adds
    // nothing to them: a credit sale of 100000 paid in full takes PLG-1 from 100000 to 0.
    db->exec(R"sql(
      INSERT INTO pelanggan (id_pelanggan, nama_pelanggan, plafon_piutang, sisa_piutang) VALUES
        ('PLG-1', 'Pelanggan Satu', 0, 100000), ('PLG-2', 'Pelanggan Dua', 0, 40000);
      INSERT INTO akun_keuangan (kode_akun, nama_akun, kategori_akun, posisi_normal, apakah_kas_bank, status_aktif)
        VALUES ('111090', 'Kas Lama', 'aset', 'debet', 1, 0);
      INSERT INTO obat (id_obat, nama_obat, satuan_dasar, stok_sekarang) VALUES ('OBT-A', 'Obat A', 'Tablet', 1000);
      INSERT INTO batch_obat (id_batch, id_obat, nomor_batch, tanggal_kadaluarsa, sisa_stok, status_batch) VALUES
        (1, 'OBT-A', 'A-1', '2030-01-31', 1000, 'aktif');
    )sql");
  }

  HttpResponse bayar(const std::string& nota, double nominal, const std::string& kas = "111010",
                     std::optional<std::string> catatan = std::nullopt, std::optional<std::string> role = "pemilik") {
    json body{{"nomor_nota", nota}, {"nominal_bayar", nominal}, {"kode_akun_kas", kas}};
    // Without a note the key is left out of the body instead of being sent as null or as an empty
    // string; the stored column is then NULL.
    if (catatan) body["catatan"] = *catatan;
    return call("POST", "/api/keuangan/piutang/bayar", body.dump(), role);
  }
  // The payment's number from a 200 answer, which must say nothing else.
  std::string nomor_dari(const HttpResponse& r) {
    EXPECT_EQ(r.status, 200) << r.body;
    const json j = json::parse(r.body);
    const std::string nomor = j.value("nomor_bayar", "");
    // dump() writes object keys in alphabetical order, so this compares the answer byte for byte
    // and an extra field fails it. A refusal has no nomor_bayar, which leaves the number empty and
    // fails here as well.
    EXPECT_EQ(r.body, json({{"nomor_bayar", nomor}, {"pesan", kBerhasil}, {"success", true}}).dump());
    return nomor;
  }
  static std::string ditolak(const std::string& pesan) { return envelope("Gagal mencatat pembayaran piutang: " + pesan); }

  // Ten tablets at 10000 sold on credit to PLG-1, returnable through the route.
  void jual_tempo_dengan_baris(const std::string& nota) {
    jual_tempo(nota, 100000);
    // The line has to agree with the item that retur() sends: same drug, unit 1, batch 1 and
    // factor 1. Ten at 10000 make up the 100000 of the sale's header.
    db->exec(fmt::format("INSERT INTO detail_penjualan (nomor_nota, id_obat, id_satuan, id_batch, jumlah, faktor_kali, "
                         "jumlah_satuan_dasar, harga_satuan, subtotal) VALUES ('{}', 'OBT-A', 1, 1, 10, 1, 10, 10000, "
                         "100000)",
                         nota));
  }
  HttpResponse retur(const std::string& nota, int jumlah, const std::string& metode = "potong_piutang") {
    // The price sent is 1 although the sale was at 10000. A return of 3 still lowers the balance
    // by 30000, so the amount comes from the stored sale line and not from the request.
    const json item{{"id_obat", "OBT-A"}, {"id_satuan", 1}, {"id_batch", 1},
                    {"jumlah", jumlah},   {"faktor_kali", 1}, {"harga_satuan", 1}};
    return call("POST", "/api/pos/retur",
                json{{"nomor_nota", nota}, {"id_pelanggan", "PLG-1"}, {"metode_pengembalian", metode},
                     {"alasan", "Rusak"}, {"items", json::array({item})}}
                    .dump(),
                "kasir");
  }

  // Every row a payment writes, as one text to compare.
  std::string jejak() {
    // CONCAT_WS leaves out NULL parts, and GROUP_CONCAT over no rows is NULL, so a missing table
    // content shortens the text. Payments and journals are only counted, while statuses and
    // balances are compared by value.
    return q("SELECT CONCAT_WS('|', (SELECT COUNT(*) FROM pembayaran_piutang), "
             "(SELECT GROUP_CONCAT(CONCAT(nomor_nota, ':', status_pembayaran) ORDER BY nomor_nota) FROM penjualan), "
             "(SELECT GROUP_CONCAT(sisa_piutang ORDER BY id_pelanggan) FROM pelanggan), "
             "(SELECT COUNT(*) FROM jurnal), (SELECT COUNT(*) FROM detail_jurnal))");
  }
  std::string status(const std::string& nota) {
    return q("SELECT status_pembayaran FROM penjualan WHERE nomor_nota = '" + nota + "'");
  }
  std::string sisa(const std::string& pelanggan) {
    return q("SELECT sisa_piutang FROM pelanggan WHERE id_pelanggan = '" + pelanggan + "'");
  }
  // Writes the payment row alone: no journal entry, no change of the sale's status or of the
  // customer's balance. Tests use it to reach states in which the rows and the status disagree.
  void bayar_langsung(const std::string& nota, double nominal, const std::string& nomor) {
    db->exec(fmt::format("INSERT INTO pembayaran_piutang (nomor_bayar, nomor_nota, tanggal_bayar, jam_bayar, "
                         "nominal_bayar, kode_akun_kas, id_pengguna) VALUES ('{}', '{}', CURDATE(), CURTIME(), {}, "
                         "'111010', 'USR-X')",
                         nomor, nota, nominal));
  }
};

}  // namespace

TEST_F(PiutangRoutes, ListShowsWhatIsLeftAfterPaymentsAndReturns) {
  // With no receivables the answer still carries an empty array, not null.
  auto r = call("GET", "/api/keuangan/piutang", std::nullopt, "pemilik");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"data":[],"success":true})");

  jual_tempo("NOT-1", 100000, "PLG-1", "", "2027-02-01");
  jual_tempo("NOT-2", 50000, "", "", "");            // no customer, no due date: first
  // The name written on the sale wins over the customer's own: this row is listed as Budi although
  // it belongs to PLG-2. NOT-1 has no such name and shows Pelanggan Satu; NOT-2 has neither and
  // shows Pasien Umum.
  jual_tempo("NOT-3", 20000, "PLG-2", "Budi", "2027-01-15");
  jual_tempo("NOT-4", 30000, "PLG-2", "  ", "2027-03-01");  // a name of blanks is a name
  // NOT-5 is a cash sale and NOT-6 a cancelled one, and both must stay off the list. The three
  // returns differ in method: potong_piutang and potong_nota reduce what is left, while the 5000
  // given back in cash does not.
  db->exec(R"sql(
    INSERT INTO penjualan (nomor_nota, tanggal_waktu, id_jenis_harga, jenis_penjualan, metode_pembayaran, tipe_ppn,
                           id_pengguna, total_netto, status, status_pembayaran) VALUES
      ('NOT-5', NOW(), 'UMUM', 'bebas', 'tunai', 'non_ppn', 'USR-KASIR', 9000, 'selesai', 'lunas'),
      ('NOT-6', NOW(), 'UMUM', 'bebas', 'tempo', 'non_ppn', 'USR-KASIR', 9000, 'batal', 'belum_lunas');
    UPDATE penjualan SET tanggal_waktu = '2026-03-04 10:20:30' WHERE nomor_nota = 'NOT-1';
    INSERT INTO retur_penjualan (nomor_retur_jual, tanggal_waktu, nomor_nota, total_retur, metode_pengembalian,
                                 id_pengguna) VALUES
      ('RJ-1', NOW(), 'NOT-1', 30000, 'potong_piutang', 'USR-X'), ('RJ-2', NOW(), 'NOT-1', 5000, 'tunai', 'USR-X'),
      ('RJ-3', NOW(), 'NOT-3', 2000, 'potong_nota', 'USR-X');
  )sql");
  bayar_langsung("NOT-1", 20000, "B-1");
  bayar_langsung("NOT-1", 10000.5, "B-2");
  bayar_langsung("NOT-3", 25000, "B-3");  // overpaid
  // A settled credit sale remains on the list, so the status has to be shown as stored and not
  // derived from the rows.
  db->exec("UPDATE penjualan SET status_pembayaran = 'lunas' WHERE nomor_nota = 'NOT-3'");

  r = call("GET", "/api/keuangan/piutang", std::nullopt, "pemilik");
  ASSERT_EQ(r.status, 200) << r.body;
  const json data = json::parse(r.body).at("data");
  // The checks below index into the array, so a wrong size must end the test here. The order is by
  // due date with the missing one first: NOT-2, NOT-3 (15 January), NOT-1 (1 February), NOT-4 (1
  // March).
  ASSERT_EQ(data.size(), 4u) << r.body;
  // The sale time came from the clock, so it is copied from the answer itself; all the other
  // fields are fixed.
  EXPECT_EQ(data[0].dump(), R"({"nama_pelanggan":"Pasien Umum","nomor_nota":"NOT-2","sisa_piutang":50000.0,)"
                            R"("status_pembayaran":"belum_lunas","sudah_bayar":0.0,"tanggal_jatuh_tempo":null,)"
                            R"("tanggal_waktu":")" + data[0].at("tanggal_waktu").get<std::string>() +
                                R"(","total_piutang":50000.0})");
  EXPECT_EQ(data[1].at("nomor_nota"), "NOT-3");
  EXPECT_EQ(data[1].at("nama_pelanggan"), "Budi");
  EXPECT_EQ(data[1].at("status_pembayaran"), "lunas");
  // 20000 less the payment of 25000 less the return of 2000 is -7000. The list shows the
  // overpayment and does not stop at 0.
  EXPECT_EQ(data[1].at("sisa_piutang"), -7000.0);
  // 100000 less the return of 30000 less payments of 20000 and 10000.5 leaves 39999.5. The sale
  // time loses its seconds.
  EXPECT_EQ(data[2].dump(), R"({"nama_pelanggan":"Pelanggan Satu","nomor_nota":"NOT-1","sisa_piutang":39999.5,)"
                            R"("status_pembayaran":"belum_lunas","sudah_bayar":30000.5,)"
                            R"("tanggal_jatuh_tempo":"2027-02-01","tanggal_waktu":"2026-03-04 10:20",)"
                            R"("total_piutang":100000.0})");
  EXPECT_EQ(data[3].at("nama_pelanggan"), "  ");

  EXPECT_EQ(call("GET", "/api/keuangan/piutang", std::nullopt, "keuangan").body, gate("keuangan"));
}

TEST_F(PiutangRoutes, PaymentWritesItsRowStatusBalanceAndEntry) {
  jual_tempo("NOT-1", 100000);
  // The blanks around the account code are dropped before it is looked up and stored: the row and
  // the journal below both have 112010.
  const std::string nomor = nomor_dari(bayar("NOT-1", 100000, " 112010 ", "Transfer BCA"));
  // The prefix and local date are followed by six digits, a dash and six upper-case hexadecimal
  // digits.
  EXPECT_TRUE(std::regex_match(nomor, std::regex("BYR-PIU-" + zv::testing::local_date("%Y%m%d") +
                                                 R"(\d{6}-[0-9A-F]{6})")))
      << nomor;
  // Date and time are compared inside the query and come out as 1, which keeps the expected text
  // free of the clock.
  EXPECT_EQ(q("SELECT CONCAT_WS('|', nomor_bayar, nomor_nota, tanggal_bayar = CURDATE(), jam_bayar IS NOT NULL, "
              "nominal_bayar, kode_akun_kas, id_pengguna, catatan) FROM pembayaran_piutang"),
            nomor + "|NOT-1|1|1|100000.00|112010|USR-PEMILIK|Transfer BCA");
  EXPECT_EQ(status("NOT-1"), "lunas");
  EXPECT_EQ(sisa("PLG-1"), "0.00");
  // The journal is found by the payment's number. The chosen cash account is debited and the
  // receivable account 113010 credited with the same amount.
  EXPECT_EQ(entri_jurnal(nomor),
            "Pelunasan Piutang Nota NOT-1 - Transfer BCA | USR-PEMILIK | 112010,100000.00,0.00 / 113010,0.00,100000.00");

  // Paid in full: refused from then on.
  EXPECT_EQ(bayar("NOT-1", 1).body, ditolak("Piutang untuk nota NOT-1 sudah lunas"));
}

TEST_F(PiutangRoutes, ANoteMatchedRegardlessOfCaseIsWrittenAsStored) {
  // Without a customer, without a note: no customer touched, the text ends in " - ".
  jual_tempo("NOT-2", 5000, "");
  // The number is sent in lower case with a trailing blank. The payment row, the journal text and
  // the status update must all use the sale's stored spelling.
  const std::string nomor = nomor_dari(bayar("not-2 ", 2000));
  EXPECT_EQ(q("SELECT CONCAT_WS('|', nomor_nota, IFNULL(catatan, 'null')) FROM pembayaran_piutang"), "NOT-2|null");
  EXPECT_EQ(entri_jurnal(nomor), "Pelunasan Piutang Nota NOT-2 -  | USR-PEMILIK | 111010,2000.00,0.00 / 113010,0.00,2000.00");
  // 2000 of 5000 leaves 3000, so the sale stays open.
  EXPECT_EQ(status("NOT-2"), "belum_lunas");
  EXPECT_EQ(q("SELECT GROUP_CONCAT(sisa_piutang ORDER BY id_pelanggan) FROM pelanggan"), "100000.00,40000.00");
}

TEST_F(PiutangRoutes, StatusAtTheCentAndAPaymentAboveWhatIsLeft) {
  // 100000 owed, 60000 paid: the status turns at 0.01 short of the total (the amount
  // taken to the cent); a larger payment is taken whole, the customer's balance stops at 0.
  const struct {
    double nominal;
    const char* disimpan;
    const char* status;
    const char* sisa_plg2;
  } cases[] = {
      {39999.98, "39999.98", "belum_lunas", "40000.00"},
      {39999.995, "40000.00", "lunas", "40000.00"},
      {50000, "50000.00", "lunas", "0.00"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string nota = "NOT-" + std::to_string(++n);
    // Only the third sale belongs to PLG-2, who owes 40000. The payment of 50000 would bring that
    // to -10000, and the stored balance must be 0.00.
    jual_tempo(nota, 100000, n == 3 ? "PLG-2" : "PLG-1");
    // Each sale starts with 40000 left. 39999.98 brings the total to 99999.98 and the sale stays
    // open; 39999.995 is stored as 40000.00 and closes it.
    bayar_langsung(nota, 60000, "B-" + nota);
    const std::string nomor = nomor_dari(bayar(nota, c.nominal));
    EXPECT_EQ(status(nota), c.status) << c.nominal;
    EXPECT_EQ(q("SELECT nominal_bayar FROM pembayaran_piutang WHERE nomor_bayar = '" + nomor + "'"), c.disimpan);
    // The journal carries the rounded amount that was stored, not the one sent, so both sides
    // agree with the payment row.
    EXPECT_EQ(baris_jurnal(nomor), fmt::format("111010,{0},0.00 / 113010,0.00,{0}", c.disimpan));
    EXPECT_EQ(sisa("PLG-2"), c.sisa_plg2) << c.nominal;
  }
  // 100000 less 39999.98 less 40000.00. The payments of 60000 written directly do not count here,
  // since they leave the customer's balance alone.
  EXPECT_EQ(sisa("PLG-1"), "20000.02");
}

TEST_F(PiutangRoutes, RefusalsWriteNothing) {
  jual_tempo("NOT-1", 100000);
  jual_tempo("NOT-2", 30000);
  bayar_langsung("NOT-2", 30000, "B-1");  // paid in full, status not yet moved
  // No payment status is given, so the column's default applies. The refusal expected below is the
  // one for a settled sale.
  db->exec("INSERT INTO penjualan (nomor_nota, tanggal_waktu, id_jenis_harga, jenis_penjualan, metode_pembayaran, "
           "tipe_ppn, id_pengguna, total_netto) VALUES ('NOT-3', NOW(), 'UMUM', 'bebas', 'tunai', 'non_ppn', "
           "'USR-KASIR', 9000)");
  const std::string sebelum = jejak();
  // The cases also fix the order of the checks: an amount of 0 is reported before an empty number.
  // 0.004 is refused because it comes to 0.00 at the cent. A retired account gets the same answer
  // as an unknown one, and the message quotes the account trimmed but the sale number as sent.
  const struct {
    std::string nota;
    double nominal;
    std::string kas;
    std::string pesan;
  } cases[] = {
      {"", 0, "111010", "Nominal pembayaran harus lebih besar dari 0"},
      {"NOT-1", -5, "111010", "Nominal pembayaran harus lebih besar dari 0"},
      {"NOT-1", 0.004, "111010", "Nominal pembayaran harus lebih besar dari 0"},
      {"   ", 100, "111010", "Nomor nota tidak boleh kosong"},
      {"NOT-9", 100, "111010", "Nota penjualan tidak ditemukan"},
      {"NOT-2", 100, "111010", "Piutang untuk nota NOT-2 sudah lunas"},
      {"not-3", 100, "111010", "Piutang untuk nota not-3 sudah lunas"},  // settled at the counter
      {"NOT-1", 100, " 999999 ", "Akun rekening '999999' tidak ditemukan"},
      {"NOT-1", 100, "111090", "Akun rekening '111090' tidak ditemukan"},
      {"NOT-1", 100, "", "Akun rekening '' tidak ditemukan"},
  };
  for (const auto& c : cases) {
    auto r = bayar(c.nota, c.nominal, c.kas);
    EXPECT_EQ(r.status, 400) << c.nota << " " << c.nominal;
    EXPECT_EQ(r.body, ditolak(c.pesan)) << c.nota << " " << c.nominal;
  }
  // One comparison after the loop covers all the cases, because a row written by any of them would
  // still be there.
  EXPECT_EQ(jejak(), sebelum);
  EXPECT_EQ(bayar("NOT-1", 100, "111010", std::nullopt, "keuangan").body, gate("keuangan"));
  // No role means no login, which is answered with 401 and not with the role refusal above.
  EXPECT_EQ(bayar("NOT-1", 100, "111010", std::nullopt, std::nullopt).status, 401);
  EXPECT_EQ(jejak(), sebelum);
}

TEST_F(PiutangRoutes, AFailedPostingLeavesNothing) {
  jual_tempo("NOT-1", 100000);
  const std::string sebelum = jejak();
  // The receivable line is the one refused, so the payment cannot complete its journal entry.
  // Whatever it had written by then has to be rolled back with it.
  tolak_baris_jurnal("113010");
  auto r = bayar("NOT-1", 100000);
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, ditolak("baris jurnal ditolak"));
  EXPECT_EQ(jejak(), sebelum);
  izinkan_baris_jurnal();
  // The same payment now goes through, which shows that the failed attempt left no status or
  // payment row to block it.
  nomor_dari(bayar("NOT-1", 100000));
}

TEST_F(PiutangRoutes, AReturnSetAgainstTheReceivableLowersWhatIsLeft) {
  jual_tempo_dengan_baris("NOT-1");
  ASSERT_EQ(retur("NOT-1", 3).status, 200);
  EXPECT_EQ(sisa("PLG-1"), "70000.00");
  // 70000 is less than the sale's total, yet it settles the sale: the return of 3 at 10000 counts
  // towards it.
  nomor_dari(bayar("NOT-1", 70000));
  EXPECT_EQ(status("NOT-1"), "lunas");
  EXPECT_EQ(sisa("PLG-1"), "0.00");
  EXPECT_EQ(bayar("NOT-1", 1).body, ditolak("Piutang untuk nota NOT-1 sudah lunas"));
  auto list = json::parse(call("GET", "/api/keuangan/piutang", std::nullopt, "pemilik").body).at("data").at(0);
  // The paid amount holds payments only; the return shows up solely in the remainder.
  EXPECT_EQ(list.at("sudah_bayar"), 70000.0);
  EXPECT_EQ(list.at("sisa_piutang"), 0.0);
  // The return and the payment credited the receivable with the whole sale.
  EXPECT_EQ(q("SELECT SUM(debet) - SUM(kredit) FROM detail_jurnal WHERE kode_akun = '113010'"), "-100000.00");
}

TEST_F(PiutangRoutes, TwoPaymentsOfTheWholeRemainderCollectOnce) {
  constexpr int kBayar = 8;
  jual_tempo("NOT-1", 100000);
  // Sized before the threads start, so each one writes its own element and the vector never moves;
  // no lock is needed.
  std::vector<HttpResponse> r(kBayar);
  {
    // The jthreads join when the inner block ends, so the answers are complete before they are
    // read.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kBayar; ++i) threads.emplace_back([&, i] { r[i] = bayar("NOT-1", 100000); });
  }
  int diterima = 0;
  for (const auto& x : r) {
    if (x.status == 200) ++diterima;
    else EXPECT_EQ(x.body, ditolak("Piutang untuk nota NOT-1 sudah lunas"));
  }
  // One payment takes the whole 100000, and the other seven must see it and find nothing left.
  EXPECT_EQ(diterima, 1);
  EXPECT_EQ(q("SELECT COUNT(*) FROM pembayaran_piutang"), "1");
  EXPECT_EQ(q("SELECT COUNT(*) FROM jurnal"), "1");
  EXPECT_EQ(sisa("PLG-1"), "0.00");
}

TEST_F(PiutangRoutes, PaymentsBesideAReturnOfTheSameSale) {
  // Whichever commits first, the other reads it: the return's 30000 and the payment's
  // 70000 settle each sale, and nothing more is collected.
  constexpr int kNota = 6;
  // Six sales of 100000 each, so that the balance covers everything the returns and payments take
  // off it.
  db->exec("UPDATE pelanggan SET sisa_piutang = 600000 WHERE id_pelanggan = 'PLG-1'");
  for (int i = 0; i < kNota; ++i) jual_tempo_dengan_baris("NOT-" + std::to_string(i));
  std::vector<HttpResponse> p(kNota), b(kNota), rt(kNota);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kNota; ++i) {
      const std::string nota = "NOT-" + std::to_string(i);
      // The number is captured by copy because it is local to this pass of the loop and the thread
      // may outlive it. The result vectors outlive the threads and are captured by reference.
      threads.emplace_back([&, i, nota] { p[i] = bayar(nota, 70000); });
      threads.emplace_back([&, i, nota] { b[i] = bayar(nota, 70000); });
      threads.emplace_back([&, i, nota] { rt[i] = retur(nota, 3); });
    }
  }
  for (int i = 0; i < kNota; ++i) {
    const std::string nota = "NOT-" + std::to_string(i);
    EXPECT_EQ(rt[i].status, 200) << rt[i].body;
    EXPECT_FALSE(zv::testing::teks_database(p[i].body + b[i].body + rt[i].body));
    // Two payments of 70000 beside a return of 30000: the second one collected only
    // when the return came last, never a third.
    EXPECT_TRUE(p[i].status == 200 || b[i].status == 200) << p[i].body << b[i].body;
    for (const auto* x : {&p[i], &b[i]}) {
      if (x->status != 200) {
        EXPECT_EQ(x->body, ditolak("Piutang untuk nota " + nota + " sudah lunas"));
      }
    }
    // Whatever the order was, the sale has 0 or less left by now, so even a payment of 1 is
    // refused.
    EXPECT_EQ(bayar(nota, 1).body, ditolak("Piutang untuk nota " + nota + " sudah lunas"));
  }
  const json list = json::parse(call("GET", "/api/keuangan/piutang", std::nullopt, "pemilik").body).at("data");
  double dibayar = 0;
  for (const auto& row : list) {
    EXPECT_LE(row.at("sisa_piutang").get<double>(), 0.0) << row.dump();
    dibayar += row.at("sudah_bayar").get<double>();
  }
  // The list's paid amounts must add up to the table's; two decimals match the way the database
  // prints the sum.
  EXPECT_EQ(q("SELECT SUM(nominal_bayar) FROM pembayaran_piutang"), fmt::format("{:.2f}", dibayar));
  EXPECT_EQ(entri_tidak_seimbang(), "0");
  // One entry for each of the six returns and one for each accepted payment, so a refused payment
  // must leave no entry behind.
  EXPECT_EQ(q("SELECT COUNT(*) FROM jurnal"),
            std::to_string(kNota + std::stoi(q("SELECT COUNT(*) FROM pembayaran_piutang"))));
}

// The journal list, the ledger and the opening balances.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>
#include <string>
#include <vector>

#include "support/local_date.hpp"
#include "support_app/route_test.hpp"

namespace zv = zenvaro;
using nlohmann::json;
using zenvaro::testing::HttpResponse;
using zenvaro::testing::local_date;
using zenvaro::testing::TestDatabase;

namespace {

// Tests the opening balances, the journal list and the ledger through their routes. Saving opening
// balances touches two places, the balance rows of the year and one journal entry whose
// nomor_bukti is SALDO-AWAL- plus the year, and the helpers read both back as compact text. A save
// replaces the entry of its year but leaves balances it does not name, so the two can differ on
// purpose. Refused saves must leave both as they were. The list and ledger tests then read journal
// rows that came from a save or were inserted directly.
class JurnalRoutes : public zv::testing::RouteTest {
 protected:
  // Covers the account kinds that the opening list has to tell apart: 1000 is a header, 310020 is
  // inactive and 410010 is revenue. The other four are active balance sheet accounts.
  JurnalRoutes() : RouteTest(TestDatabase::Options{.load_defaults = false}) {
    db->exec(R"sql(
      INSERT INTO akun_keuangan (kode_akun, nama_akun, kategori_akun, posisi_normal, is_header, status_aktif) VALUES
        ('1000', 'Aset', 'aset', 'debet', 1, 1),
        ('111010', 'Kas', 'aset', 'debet', 0, 1),
        ('112010', 'Bank', 'aset', 'debet', 0, 1),
        ('211010', 'Utang', 'kewajiban', 'kredit', 0, 1),
        ('310010', 'Modal Disetor', 'ekuitas', 'kredit', 0, 1),
        ('310020', 'Modal Lama', 'ekuitas', 'kredit', 0, 0),
        ('410010', 'Penjualan', 'pendapatan', 'kredit', 0, 1);
    )sql");
  }
  HttpResponse save(const std::string& body, const char* role = "pemilik") {
    return call("POST", "/api/keuangan/saldo-awal", body, role);
  }
  // Counts by nomor_bukti, the one link between a year and its entry, so a leftover or doubled
  // entry shows up as a number above 1.
  std::string entries(int year) {
    return db->query_value("SELECT COUNT(*) FROM jurnal WHERE nomor_bukti = 'SALDO-AWAL-" + std::to_string(year) +
                           "'");
  }
  // Lists account, debit and credit in the order of posting. With no entry there is nothing to
  // join and the text is empty.
  std::string lines(int year) {
    return db->query_value(
        "SELECT GROUP_CONCAT(CONCAT(d.kode_akun, ':', d.debet, ':', d.kredit) ORDER BY d.id_detail) FROM detail_jurnal d "
        "JOIN jurnal j ON j.nomor_jurnal = d.nomor_jurnal WHERE j.nomor_bukti = 'SALDO-AWAL-" +
        std::to_string(year) + "'");
  }
  // Sorted by code, so the result does not depend on the order in which the items were sent.
  std::string balances(int year) {
    return db->query_value("SELECT GROUP_CONCAT(CONCAT(kode_akun, '=', saldo_awal) ORDER BY kode_akun) FROM "
                           "saldo_awal_akun WHERE tahun = " + std::to_string(year));
  }
};

TEST_F(JurnalRoutes, OpeningListDefaultsTo2026AndKeepsBalanceSheetAccounts) {
  // Two rows must show up in the answer in a certain way and two not at all: 111010 brings its
  // amount, 112010 has a balance in 2025 alone and so shows 0.0, while the revenue account and the
  // header are left out in spite of their balances.
  db->exec("INSERT INTO saldo_awal_akun (tahun, kode_akun, saldo_awal) VALUES (2026, '111010', 1500.5), "
           "(2025, '112010', 7), (2026, '410010', 9), (2026, '1000', 9)");
  auto r = call("GET", "/api/keuangan/saldo-awal", std::nullopt, "pemilik");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body,
            R"({"data":[)"
            R"({"kategori_akun":"aset","kode_akun":"111010","nama_akun":"Kas","posisi_normal":"debet","saldo_awal":1500.5},)"
            R"({"kategori_akun":"aset","kode_akun":"112010","nama_akun":"Bank","posisi_normal":"debet","saldo_awal":0.0},)"
            R"({"kategori_akun":"kewajiban","kode_akun":"211010","nama_akun":"Utang","posisi_normal":"kredit","saldo_awal":0.0},)"
            R"({"kategori_akun":"ekuitas","kode_akun":"310010","nama_akun":"Modal Disetor","posisi_normal":"kredit","saldo_awal":0.0})"
            R"(],"success":true,"tahun":2026})");
  // Reading has no lower limit for the year, whereas saving refuses years before 2000.
  auto y = json::parse(call("GET", "/api/keuangan/saldo-awal?tahun=1990", std::nullopt, "pemilik").body);
  EXPECT_EQ(y["tahun"], 1990);
  // No login is sent, so the 400 shows that the query string is read before the login is checked.
  EXPECT_EQ(call("GET", "/api/keuangan/saldo-awal?tahun=x").status, 400);
  EXPECT_EQ(call("GET", "/api/keuangan/saldo-awal", std::nullopt, "apoteker").body, gate("apoteker"));
}

TEST_F(JurnalRoutes, OpeningSaveChecks) {
  struct Case {
    std::string body;
    std::string pesan;  // empty: saved
  };
  // The years 1999 and 2101 are refused, 2000 and 2100 accepted. With two negative amounts the
  // first in the list, X1, is named, and that check comes before the balance. Totals are written
  // without needless decimals: 2500000.75 against 0.5 gives 2500000.25. The year 2000 case is off
  // by 0.01 and still saved, so the check allows a small difference.
  const std::vector<Case> cases = {
      {R"({"tahun":1999,"items":[]})", "Tahun buku tidak valid"},
      {R"({"tahun":2101,"items":[]})", "Tahun buku tidak valid"},
      {R"({"tahun":2030,"items":[{"kode_akun":"111010","saldo":5},{"kode_akun":"X1","saldo":-1},{"kode_akun":"X2","saldo":-2}]})",
       "Saldo akun X1 tidak boleh negatif"},
      {R"({"tahun":2030,"items":[{"kode_akun":"111010","saldo":1500000},{"kode_akun":"310010","saldo":1000000}]})",
       "Neraca saldo awal tidak seimbang! Total Debet (Rp 1500000) != Total Kredit (Rp 1000000). Selisih: Rp 500000. "
       "Harap sesuaikan Modal Disetor atau akun lainnya agar klop."},
      {R"({"tahun":2030,"items":[{"kode_akun":"111010","saldo":2500000.75},{"kode_akun":"310010","saldo":0.5}]})",
       "Neraca saldo awal tidak seimbang! Total Debet (Rp 2500000.75) != Total Kredit (Rp 0.5). Selisih: Rp "
       "2500000.25. Harap sesuaikan Modal Disetor atau akun lainnya agar klop."},
      // Codes outside the listing (inactive, revenue, unknown) count as debit.
      {R"({"tahun":2030,"items":[{"kode_akun":"310020","saldo":1},{"kode_akun":"410010","saldo":1},{"kode_akun":"ZZ","saldo":1}]})",
       "Neraca saldo awal tidak seimbang! Total Debet (Rp 3) != Total Kredit (Rp 0). Selisih: Rp 3. Harap "
       "sesuaikan Modal Disetor atau akun lainnya agar klop."},
      {R"({"tahun":2000,"items":[{"kode_akun":"111010","saldo":0.01}]})", ""},
      {R"({"tahun":2100,"items":[{"kode_akun":"111010","saldo":1000000},{"kode_akun":"310010","saldo":999999.995}]})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = save(c.body);
    if (c.pesan.empty()) {
      EXPECT_EQ(r.status, 200);
      // The year in the answer is taken from the body of the case, so one expression serves all
      // accepted cases.
      EXPECT_EQ(r.body, envelope("Saldo awal neraca tahun " + std::to_string(json::parse(c.body)["tahun"].get<int>()) +
                                     " berhasil disimpan dan jurnal pembuka telah terposting",
                                 true));
    } else {
      EXPECT_EQ(r.status, 400);
      EXPECT_EQ(r.body, envelope(c.pesan));
    }
  }
  // All the cases for 2030 were refused, and none of their items may have reached the table.
  EXPECT_EQ(balances(2030), "");
  EXPECT_EQ(lines(2000), "111010:0.01:0.00");
  // The amount 999999.995 was rounded to 1000000.00 and posted as such.
  EXPECT_EQ(lines(2100), "111010:1000000.00:0.00,310010:0.00:1000000.00");
  // The entry belongs to the user who sent the request.
  EXPECT_EQ(db->query_value("SELECT CONCAT_WS('|', keterangan, id_pengguna) FROM jurnal WHERE nomor_bukti = "
                            "'SALDO-AWAL-2000'"),
            "SALDO AWAL NERACA PEMBUKAAN TAHUN 2000|" + user_of("pemilik"));
  EXPECT_EQ(save(R"({"tahun":2030,"items":[]})", "kasir").body, gate("kasir"));
}

TEST_F(JurnalRoutes, OpeningSaveReplacesTheEntryAndKeepsOtherBalances) {
  ASSERT_EQ(save(R"({"tahun":2027,"items":[{"kode_akun":"111010","saldo":100},{"kode_akun":"112010","saldo":50},)"
                 R"({"kode_akun":"310010","saldo":150}]})")
                .status,
            200);
  // An entry of the year left over from earlier data is removed as well.
  db->exec("INSERT INTO jurnal (nomor_jurnal, nomor_bukti, tanggal, jam, keterangan, id_pengguna) VALUES "
           "('JR-LAMA-1', 'SALDO-AWAL-2027', CURRENT_DATE(), CURRENT_TIME(), 'K', 'U'); "
           "INSERT INTO detail_jurnal (nomor_jurnal, kode_akun, debet, kredit) VALUES ('JR-LAMA-1', '111010', 5, 0)");
  // Leaves out 112010, sets 310010 to zero and brings in 211010, so one save covers a kept, a
  // cleared and a new balance.
  auto r = save(R"({"tahun":2027,"items":[{"kode_akun":"111010","saldo":200},{"kode_akun":"310010","saldo":0},)"
                R"({"kode_akun":"211010","saldo":200}]})");
  ASSERT_EQ(r.status, 200) << r.body;
  // Both the entry of the first save and the leftover one are replaced by a single new entry.
  EXPECT_EQ(entries(2027), "1");
  // The zero for 310010 gives no line, and neither does 112010, as the entry is built from the
  // items sent and not from the stored balances.
  EXPECT_EQ(lines(2027), "111010:200.00:0.00,211010:0.00:200.00");
  // 112010 was not named and keeps 50, while 310010 was named and is stored as 0.
  EXPECT_EQ(balances(2027), "111010=200.00,112010=50.00,211010=200.00,310010=0.00");
  EXPECT_EQ(db->query_value("SELECT COUNT(*) FROM detail_jurnal WHERE nomor_jurnal = 'JR-LAMA-1'"), "0");

  // Empty items: nothing stored, the entry goes, success.
  ASSERT_EQ(save(R"({"tahun":2027,"items":[]})").status, 200);
  // The old entry is removed even though no new one takes its place, but the stored balances stay.
  EXPECT_EQ(entries(2027), "0");
  EXPECT_EQ(balances(2027), "111010=200.00,112010=50.00,211010=200.00,310010=0.00");
}

TEST_F(JurnalRoutes, OpeningSaveRefusedByThePostingStoresNothing) {
  // Gives the year a valid state first, so that the refusal below has something to preserve.
  ASSERT_EQ(save(R"({"tahun":2028,"items":[{"kode_akun":"111010","saldo":10},{"kode_akun":"310010","saldo":10}]})").status,
            200);
  // Revenue account: debit in the check, credit in the entry.
  auto r = save(R"({"tahun":2028,"items":[{"kode_akun":"111010","saldo":10},{"kode_akun":"410010","saldo":5},)"
                R"({"kode_akun":"310010","saldo":15}]})");
  // In the route's own check the debits are 10 + 5 = 15 against credits of 15, so it passes. The
  // posting sees debits of 10 against credits of 5 + 15 = 20 and refuses.
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, envelope("Peringatan Integritas Akuntansi: Jurnal tidak seimbang untuk bukti 'SALDO-AWAL-2028'! "
                             "Total Debet (Rp 10.00) != Total Kredit (Rp 20.00) (Selisih: Rp 10.00). Rincian Akun: "
                             "[111010: D=10.00, K=0.00 | 410010: D=0.00, K=5.00 | 310010: D=0.00, K=15.00]"));
  // The new balances and the removal of the old entry must be undone together with the failed
  // posting; otherwise 410010 would appear here or the entry below would be missing.
  EXPECT_EQ(balances(2028), "111010=10.00,310010=10.00");
  EXPECT_EQ(entries(2028), "1");
  EXPECT_EQ(lines(2028), "111010:10.00:0.00,310010:0.00:10.00");
}

// Saves that name different accounts share no balance row, so only the year's lock
// keeps them from both posting.
TEST_F(JurnalRoutes, TwoSavesOfOneYearAtOnceLeaveOneEntry) {
  // The two bodies have no account in common and each is balanced in itself.
  const std::string bodies[] = {
      R"({"tahun":2029,"items":[{"kode_akun":"111010","saldo":75},{"kode_akun":"310010","saldo":75}]})",
      R"({"tahun":2029,"items":[{"kode_akun":"112010","saldo":40},{"kode_akun":"211010","saldo":40}]})"};
  // In the first round there is no entry to replace yet; the later rounds begin with the one left
  // by the round before.
  for (int round = 0; round < 3; ++round) {
    std::vector<std::future<int>> runs;
    // The index is captured by value because the loop changes it while the threads run. Two of the
    // four saves use each body.
    for (int i = 0; i < 4; ++i)
      runs.push_back(std::async(std::launch::async, [&, i] { return save(bodies[i % 2]).status; }));
    // A save that has to wait for the lock must still succeed, not be turned away.
    for (auto& f : runs) EXPECT_EQ(f.get(), 200);
    EXPECT_EQ(entries(2029), "1");
    const auto l = lines(2029);
    // Which save comes last is open, but the entry has to be one body in full, never a mixture of
    // the two.
    EXPECT_TRUE(l == "111010:75.00:0.00,310010:0.00:75.00" || l == "112010:40.00:0.00,211010:0.00:40.00") << l;
  }
  // Balances are kept per account, so those of both bodies remain although just one of them has
  // its entry.
  EXPECT_EQ(balances(2029), "111010=75.00,112010=40.00,211010=40.00,310010=75.00");
}

TEST_F(JurnalRoutes, JournalListAndLedger) {
  // Creates an entry with today's date, which the list and the default range of the ledger use
  // further down.
  ASSERT_EQ(save(R"({"tahun":2026,"items":[{"kode_akun":"111010","saldo":100},{"kode_akun":"310010","saldo":100}]})")
                .status,
            200);
  // A line of a code outside the chart: in the ledger, not in the list.
  db->exec("INSERT INTO jurnal (nomor_jurnal, nomor_bukti, tanggal, jam, keterangan, id_pengguna, dibuat_pada) VALUES "
           "('JR-X', 'NOT-9', '2020-05-02', '10:00:00', 'Jual', 'U1', '2020-05-02 10:00:00'); "
           "INSERT INTO detail_jurnal (nomor_jurnal, kode_akun, debet, kredit) VALUES "
           "('JR-X', '999999', 12000, 0), ('JR-X', '410010', 0, 12000)");
  auto list = call("GET", "/api/keuangan/jurnal", std::nullopt, "pemilik");
  ASSERT_EQ(list.status, 200) << list.body;
  const std::string today = local_date("%Y-%m-%d");
  const auto nomor = db->query_value("SELECT nomor_jurnal FROM jurnal WHERE nomor_bukti = 'SALDO-AWAL-2026'");
  // Newest entries come first: the opening entry was made just now, JR-X is dated 2020. Its line
  // on 999999 is missing because that code has no account to take a name from, so JR-X shows a
  // single line. The date comes from the database, as that is where the entry got it.
  EXPECT_EQ(list.body,
            R"({"data":[)"
            R"({"debet":100.0,"id_pengguna":")" + user_of("pemilik") +
                R"(","keterangan":"SALDO AWAL NERACA PEMBUKAAN TAHUN 2026","kode_akun":"111010","kredit":0.0,"nama_akun":"Kas","nomor_bukti":"SALDO-AWAL-2026","nomor_jurnal":")" +
                nomor + R"(","tanggal":")" + db->query_value("SELECT CURRENT_DATE()") + R"("},)"
            R"({"debet":0.0,"id_pengguna":")" + user_of("pemilik") +
                R"(","keterangan":"SALDO AWAL NERACA PEMBUKAAN TAHUN 2026","kode_akun":"310010","kredit":100.0,"nama_akun":"Modal Disetor","nomor_bukti":"SALDO-AWAL-2026","nomor_jurnal":")" +
                nomor + R"(","tanggal":")" + db->query_value("SELECT CURRENT_DATE()") + R"("},)"
            R"({"debet":0.0,"id_pengguna":"U1","keterangan":"Jual","kode_akun":"410010","kredit":12000.0,"nama_akun":"Penjualan","nomor_bukti":"NOT-9","nomor_jurnal":"JR-X","tanggal":"2020-05-02"})"
            R"(],"success":true})");
  EXPECT_TRUE(nomor.starts_with("JR-" + local_date("%Y%m%d") + "-")) << nomor;

  // The line is dated 2020-05-02, the same as tgl_akhir, so the end of the range is included. The
  // ledger also accepts a code that is not in the chart.
  EXPECT_EQ(call("GET", "/api/keuangan/buku-besar?kode_akun=999999&tgl_awal=2020-05-01&tgl_akhir=2020-05-02",
                 std::nullopt, "pemilik")
                .body,
            R"({"data":[{"debet":12000.0,"keterangan":"Jual","kredit":0.0,"nomor_bukti":"NOT-9","tanggal":"2020-05-02"}],"success":true})");
  // Without tgl_akhir the range runs on to today, and starting one day later leaves the line out.
  EXPECT_EQ(call("GET", "/api/keuangan/buku-besar?kode_akun=999999&tgl_awal=2020-05-03", std::nullopt, "pemilik").body,
            R"({"data":[],"success":true})");
  // Defaults: the first of this month to today (local dates).
  auto def = json::parse(call("GET", "/api/keuangan/buku-besar?kode_akun=111010", std::nullopt, "pemilik").body);
  // The entry is dated by the database and the default range by local time, and the two can
  // disagree around midnight. The database is therefore asked whether its date lies in the range,
  // which makes one line or none the right answer.
  EXPECT_EQ(def["data"].size(), db->query_value("SELECT CURRENT_DATE() BETWEEN '" + local_date("%Y-%m-01") + "' AND '" +
                                                today + "'") == "1"
                                    ? 1u
                                    : 0u);
  // Neither kode_akun nor a login is sent, and the missing parameter is reported first.
  auto missing = call("GET", "/api/keuangan/buku-besar?tgl_awal=2020-01-01");
  EXPECT_EQ(missing.status, 400);
  EXPECT_TRUE(missing.body.starts_with("Failed to deserialize query string: ")) << missing.body;
  EXPECT_EQ(call("GET", "/api/keuangan/buku-besar?kode_akun=1", std::nullopt, "kasir").body, gate("kasir"));
  EXPECT_EQ(call("GET", "/api/keuangan/jurnal", std::nullopt, "apoteker").body, gate("apoteker"));
  EXPECT_EQ(call("GET", "/api/keuangan/jurnal").status, 401);
}

TEST_F(JurnalRoutes, JournalListStopsAt200Lines) {
  // The tables seq_1_to_150 are the number sequences built into MariaDB. They make 150 entries one
  // second apart, with 300 lines in all. The debit lines are all inserted before the credit lines,
  // so the two lines of an entry are far apart by id and the list has to bring them together.
  db->exec(R"sql(
    INSERT INTO jurnal (nomor_jurnal, nomor_bukti, tanggal, jam, keterangan, id_pengguna, dibuat_pada)
      SELECT CONCAT('JR-', seq), 'B', '2026-01-01', '00:00:00', 'K', 'U', '2026-01-01 00:00:00' + INTERVAL seq SECOND
      FROM seq_1_to_150;
    INSERT INTO detail_jurnal (nomor_jurnal, kode_akun, debet, kredit)
      SELECT CONCAT('JR-', seq), '111010', seq, 0 FROM seq_1_to_150;
    INSERT INTO detail_jurnal (nomor_jurnal, kode_akun, debet, kredit)
      SELECT CONCAT('JR-', seq), '410010', 0, seq FROM seq_1_to_150;
  )sql");
  auto data = json::parse(call("GET", "/api/keuangan/jurnal", std::nullopt, "pemilik").body)["data"];
  ASSERT_EQ(data.size(), 200u);
  // JR-150 has the latest creation time. As text it would sort below JR-99, so this also shows
  // that the order does not come from the number.
  EXPECT_EQ(data[0]["nomor_jurnal"], "JR-150");
  EXPECT_EQ(data[0]["kode_akun"], "111010");
  EXPECT_EQ(data[1]["kode_akun"], "410010");
  // 200 lines are 100 entries of two lines, from JR-150 down to JR-51.
  EXPECT_EQ(data[199]["nomor_jurnal"], "JR-51");
}

// Every amount is rounded to the cent once, and that value is what the check adds up,
// the table stores and the entry posts.
TEST_F(JurnalRoutes, OpeningSaveRoundsEachAmountOnce) {
  struct Case {
    std::string items;
    std::string pesan;  // empty: saved
    // Expected state after the case, whether saved or refused. All cases use the year 2031, so a
    // refused one repeats what the case before it left.
    std::string lines;
    std::string balances;
  };
  // In the first case the route's check sees 0.03 on both sides and passes, and the posting then
  // refuses 0.06 against nothing. In the third, 0.1 + 0.2 is 0.30000000000000004 as a double, and
  // rounding the total is what makes the message read 0.3. In the last, 100.004 becomes 100.00 and
  // 0.004 becomes 0.00, so the sides match exactly.
  const std::vector<Case> cases = {
      // A credit line on the listing's side against a revenue account that the check
      // counts as debit and the entry as credit: 0.03 and 0.03 against nothing.
      {R"([{"kode_akun":"310010","saldo":0.025},{"kode_akun":"410010","saldo":0.025}])",
       "Peringatan Integritas Akuntansi: Jurnal tidak seimbang untuk bukti 'SALDO-AWAL-2031'! Total Debet (Rp 0.00) "
       "!= Total Kredit (Rp 0.06) (Selisih: Rp 0.06). Rincian Akun: [310010: D=0.00, K=0.03 | 410010: D=0.00, K=0.03]",
       "", ""},
      {R"([{"kode_akun":"111010","saldo":0.025},{"kode_akun":"310010","saldo":0.025}])", "",
       "111010:0.03:0.00,310010:0.00:0.03", "111010=0.03,310010=0.03"},
      // The totals of rounded amounts, rounded.
      {R"([{"kode_akun":"111010","saldo":0.1},{"kode_akun":"112010","saldo":0.2}])",
       "Neraca saldo awal tidak seimbang! Total Debet (Rp 0.3) != Total Kredit (Rp 0). Selisih: Rp 0.3. Harap "
       "sesuaikan Modal Disetor atau akun lainnya agar klop.",
       "111010:0.03:0.00,310010:0.00:0.03", "111010=0.03,310010=0.03"},
      // Below half a cent is nothing: stored as 0, no line.
      {R"([{"kode_akun":"111010","saldo":100.004},{"kode_akun":"112010","saldo":0.004},{"kode_akun":"310010","saldo":100}])",
       "", "111010:100.00:0.00,310010:0.00:100.00", "111010=100.00,112010=0.00,310010=100.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.items);
    auto r = save(R"({"tahun":2031,"items":)" + c.items + "}");
    if (c.pesan.empty()) {
      EXPECT_EQ(r.status, 200) << r.body;
    } else {
      EXPECT_EQ(r.status, 400);
      EXPECT_EQ(r.body, envelope(c.pesan));
    }
    // Read back after refusals as well, to show that a failed save changed neither the entry nor
    // the balances.
    EXPECT_EQ(lines(2031), c.lines);
    EXPECT_EQ(balances(2031), c.balances);
  }
}

// Item codes that the chart holds in another letter case or without the trailing blank:
// the check, the stored balances and the lines all take the account as stored.
TEST_F(JurnalRoutes, OpeningSaveUsesCodesAsStored) {
  db->exec("INSERT INTO akun_keuangan (kode_akun, nama_akun, kategori_akun, posisi_normal, is_header, status_aktif) "
           "VALUES ('KAS-A', 'Kas A', 'aset', 'debet', 0, 1), ('MODAL-A', 'Modal A', 'ekuitas', 'kredit', 0, 1)");
  // If the side were looked up by the exact text sent, "Modal-A " would not be found and would
  // count as debit, giving 100 against 0 and a refusal. That the save succeeds shows the check
  // uses the stored account.
  auto r = save(R"({"tahun":2032,"items":[{"kode_akun":"kas-a","saldo":50},{"kode_akun":"Modal-A ","saldo":50},)"
                R"({"kode_akun":"TIDAK-ADA","saldo":0}]})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(lines(2032), "KAS-A:50.00:0.00,MODAL-A:0.00:50.00");
  // The brackets make a trailing blank visible. TIDAK-ADA has no account whose spelling could be
  // used, so it is stored as sent, and its zero amount gives no line in the entry.
  EXPECT_EQ(db->query_value("SELECT GROUP_CONCAT(CONCAT('[', kode_akun, ']=', saldo_awal) ORDER BY kode_akun) FROM "
                            "saldo_awal_akun WHERE tahun = 2032"),
            "[KAS-A]=50.00,[MODAL-A]=50.00,[TIDAK-ADA]=0.00");
  // The answer's texts keep the code as sent.
  EXPECT_EQ(save(R"({"tahun":2032,"items":[{"kode_akun":"kas-a","saldo":-1}]})").body,
            envelope("Saldo akun kas-a tidak boleh negatif"));
}

}  // namespace

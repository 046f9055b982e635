// Document numbers, the journal posting and the account mapping on a real database.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "repository/jurnal_repository.hpp"
#include "repository/nomor_dokumen_repository.hpp"
#include "service/jurnal_service.hpp"
#include "support/local_date.hpp"
#include "support/test_db.hpp"

namespace db = zenvaro::db;
namespace model = zenvaro::model;
namespace repo = zenvaro::repository;
using namespace std::chrono_literals;
using repo::JenisDokumen;
using zenvaro::testing::TestDatabase;

namespace {

// Runs the number generator, the journal posting and the account mapping against a borrowed
// database. A number is drawn inside the caller's transaction, and the row that uses it is written
// in that same transaction, so both stand or fall together. Penomoran holds the database and the
// helpers for drawing and seeding; Posting adds a helper that commits an entry when the service
// accepts it. The race tests keep one transaction open while futures work on transactions of their
// own, and they tell a lock from the wait timing out.
class Penomoran : public ::testing::Test {
 protected:
  // Borrowed without the defaults, which the mapping test relies on when it expects an empty map
  // at first.
  Penomoran() : database_(TestDatabase::borrow({.load_defaults = false})), db_(*database_) {}
  ~Penomoran() override { TestDatabase::give_back(std::move(database_)); }

  // Draws one number of `awalan` in its own transaction and stores it as a journal header.
  std::string draw_and_store(const std::string& awalan) {
    // EXPECT is used in this helper because the ASSERT macros return without a value and so do not
    // compile in a function that returns a string.
    auto tx = db_.pool().begin();
    EXPECT_TRUE(tx) << tx.error().message;
    auto nomor = repo::buat_nomor_dokumen(*tx, JenisDokumen::Jurnal, awalan);
    EXPECT_TRUE(nomor) << nomor.error().message;
    insert_header(*tx, *nomor);
    EXPECT_TRUE(tx->commit());
    return *nomor;
  }
  // Takes the caller's transaction so that a rollback removes the header along with the drawn
  // number.
  static void insert_header(db::Transaction& tx, const std::string& nomor) {
    auto r = tx->execute(
        "INSERT INTO jurnal (nomor_jurnal, nomor_bukti, tanggal, jam, keterangan, id_pengguna) "
        "VALUES (?, 'B', CURRENT_DATE(), CURRENT_TIME(), 'K', 'U')",
        {nomor});
    EXPECT_TRUE(r) << r.error().message;
  }
  // Writes outside the transactions under test. The number is joined into the SQL text, so it must
  // not contain a quote.
  void seed(const std::string& nomor) {
    db_.exec("INSERT INTO jurnal (nomor_jurnal, nomor_bukti, tanggal, jam, keterangan, id_pengguna) VALUES ('" +
             nomor + "', 'B', CURRENT_DATE(), CURRENT_TIME(), 'K', 'U')");
  }

  // Must stay declared before db_: members are initialised in order of declaration, and db_ is
  // bound by dereferencing this pointer.
  std::unique_ptr<TestDatabase> database_;
  TestDatabase& db_;
};

TEST_F(Penomoran, SequencePerPrefixAndPastFourDigits) {
  seed("JR-20300101-0007");  // another day
  seed("JRX-20300102-0042");  // another prefix that starts alike
  seed("JR-20300102-ABCD");   // not a sequence
  // None of the three seeded rows is a sequence of this prefix, so the count starts at 0001.
  EXPECT_EQ(draw_and_store("JR-20300102"), "JR-20300102-0001");
  EXPECT_EQ(draw_and_store("JR-20300102"), "JR-20300102-0002");
  // The row seeded for this day is taken up: 0007 is followed by 0008.
  EXPECT_EQ(draw_and_store("JR-20300101"), "JR-20300101-0008");

  seed("JR-20300103-9999");
  // Four digits are a minimum width, not a limit. The second draw matters as well: compared as
  // text, 9999 sorts above 10000, so a textual maximum would produce 10000 twice.
  EXPECT_EQ(draw_and_store("JR-20300103"), "JR-20300103-10000");
  EXPECT_EQ(draw_and_store("JR-20300103"), "JR-20300103-10001");
}

TEST_F(Penomoran, LikeCharactersInThePrefixAreLiteral) {
  // In a LIKE pattern the underscore stands for one arbitrary character, so an unescaped
  // JR_20300104 would match this row and the draw would give 0006 instead of 0001. The percent
  // sign would match it too.
  seed("JRa20300104-0005");
  EXPECT_EQ(draw_and_store("JR_20300104"), "JR_20300104-0001");
  EXPECT_EQ(draw_and_store("JR%20300104"), "JR%20300104-0001");
}

TEST_F(Penomoran, MonthlyPurchaseOrderNumbersUseTheSlash) {
  // Created before the transaction begins, because a CREATE TABLE commits the transaction open on
  // its connection.
  db_.exec("CREATE TABLE IF NOT EXISTS surat_pesanan (nomor_sp VARCHAR(50) NOT NULL PRIMARY KEY)");
  auto tx = db_.pool().begin();
  ASSERT_TRUE(tx);
  EXPECT_EQ(repo::buat_nomor_dokumen(*tx, JenisDokumen::SuratPesanan, "SP-NAR/203001").value(), "SP-NAR/203001/0001");
  // Nothing was inserted after the first draw, yet the count moves on to 0002. The generator
  // therefore remembers a drawn number within the transaction and does not depend on the document
  // row alone.
  EXPECT_EQ(repo::buat_nomor_dokumen(*tx, JenisDokumen::SuratPesanan, "SP-NAR/203001").value(), "SP-NAR/203001/0002");
  EXPECT_EQ(repo::buat_nomor_dokumen(*tx, JenisDokumen::SuratPesanan, "SP-OOT/203001").value(), "SP-OOT/203001/0001");
  // A journal prefix of the same text counts on its own.
  EXPECT_EQ(repo::buat_nomor_dokumen(*tx, JenisDokumen::Jurnal, "SP-NAR/203001").value(), "SP-NAR/203001-0001");
}

TEST_F(Penomoran, TheDailyPrefixCarriesTheLocalDate) {
  const auto a = repo::awalan_harian("JR-");
  // Three characters of "JR-" plus eight digits of the date.
  ASSERT_EQ(a.size(), 11u);
  EXPECT_TRUE(a.starts_with("JR-20"));
  const auto b = repo::awalan_bulanan("SP-REG");
  // Skips "JR-" and takes year and month: JR-20300102 would give 203001, hence SP-REG/203001.
  EXPECT_EQ(b, "SP-REG/" + a.substr(3, 6));
}

// Two writers of one prefix: the second waits for the first and takes the next number;
// when the first rolls back, the second takes its number. Writers of another prefix
// never wait.
TEST_F(Penomoran, RaceOnOnePrefix) {
  const std::string awalan = "JR-20300201";
  // The second round starts with the rows the first one left, so the counts below are compared
  // with `before` and not with fixed numbers.
  for (bool first_commits : {true, false}) {
    SCOPED_TRACE(first_commits ? "first commits" : "first rolls back");
    const auto before = db_.query_value("SELECT COUNT(*) FROM jurnal WHERE nomor_jurnal LIKE 'JR-20300201-%'");
    auto first = db_.pool().begin();
    ASSERT_TRUE(first);
    auto n1 = repo::buat_nomor_dokumen(*first, JenisDokumen::Jurnal, awalan);
    ASSERT_TRUE(n1) << n1.error().message;
    insert_header(*first, *n1);

    // The async policy is needed: a deferred task would not start until get(), and wait_for would
    // report deferred instead of timeout. Errors come back as text, so the comparison of the
    // result shows the message in place of a number.
    auto second = std::async(std::launch::async, [&] {
      auto tx = db_.pool().begin();
      if (!tx) return std::string("begin: ") + tx.error().message;
      // A consistent read first: the snapshot predates the first writer's commit.
      if (auto r = (*tx)->fetch_one("SELECT COUNT(*) AS n FROM jurnal"); !r) return r.error().message;
      // Under repeatable read a plain SELECT would still see the state before the first writer's
      // commit and lead to the same number again. The draw has to look at current rows in spite of
      // the older snapshot.
      auto n = repo::buat_nomor_dokumen(*tx, JenisDokumen::Jurnal, awalan);
      if (!n) return n.error().message;
      if (auto r = (*tx)->execute("INSERT INTO jurnal (nomor_jurnal, nomor_bukti, tanggal, jam, keterangan, id_pengguna) "
                               "VALUES (?, 'B', CURRENT_DATE(), CURRENT_TIME(), 'K', 'U')",
                               {*n});
          !r)
        return r.error().message;
      if (auto r = tx->commit(); !r) return r.error().message;
      return *n;
    });
    // A timeout is the proof of the lock: had the second writer not been blocked, it would
    // normally be done well within 400 ms.
    EXPECT_EQ(second.wait_for(400ms), std::future_status::timeout) << "the second writer did not wait";

    // Another prefix, in the same table, goes through meanwhile.
    auto other = std::async(std::launch::async, [&] { return draw_and_store("JR-20300202"); });
    ASSERT_EQ(other.wait_for(5s), std::future_status::ready) << "another prefix waited";
    EXPECT_TRUE(other.get().starts_with("JR-20300202-"));

    // Drops the prefix and the dash: from JR-20300201-0001 the text from position 12 is 0001,
    // which gives 1.
    const int seq1 = std::stoi(n1->substr(awalan.size() + 1));
    if (first_commits) {
      ASSERT_TRUE(first->commit());
      // The commit has to come before this get(), which otherwise waits for a thread that itself
      // waits for the lock. In the first round n1 is 0001 and the second writer gets 0002; the
      // three or two zeros fill up to four digits for values below 100.
      EXPECT_EQ(second.get(), awalan + "-" + (seq1 + 1 < 10 ? "000" : "00") + std::to_string(seq1 + 1));
      EXPECT_EQ(std::stoi(db_.query_value("SELECT COUNT(*) FROM jurnal WHERE nomor_jurnal LIKE 'JR-20300201-%'")),
                std::stoi(before) + 2);
    } else {
      // The rollback undoes the header and the draw. In this round n1 is 0003, after the two rows
      // of the first round, and the second writer receives 0003 again, so one row is added rather
      // than two.
      ASSERT_TRUE(first->rollback());
      EXPECT_EQ(second.get(), *n1);
      EXPECT_EQ(std::stoi(db_.query_value("SELECT COUNT(*) FROM jurnal WHERE nomor_jurnal LIKE 'JR-20300201-%'")),
                std::stoi(before) + 1);
    }
  }
}

// Many writers at once: every number distinct, none fails, no gap.
TEST_F(Penomoran, ManyWritersAtOnce) {
  std::vector<std::future<std::string>> runs;
  for (int i = 0; i < 8; ++i)
    runs.push_back(std::async(std::launch::async, [&] {
      std::string last;
      // Each draw commits before the next one starts, so the eight threads compete for the prefix
      // anew each time: 8 times 10 gives 80 numbers.
      for (int j = 0; j < 10; ++j) last = draw_and_store("JR-20300301");
      return last;
    }));
  for (auto& r : runs) r.get();
  EXPECT_EQ(db_.query_value("SELECT COUNT(DISTINCT nomor_jurnal) FROM jurnal WHERE nomor_jurnal LIKE 'JR-20300301-%'"),
            "80");
  // Together with the 80 distinct numbers, a highest number of 80 shows that there is no gap. MAX
  // compares text, which is sound here because all sequences have four digits.
  EXPECT_EQ(db_.query_value("SELECT MAX(nomor_jurnal) FROM jurnal WHERE nomor_jurnal LIKE 'JR-20300301-%'"),
            "JR-20300301-0080");
}

// Takes the prefix lock without drawing a number, as a writer does that has no document number to
// wait on.
TEST_F(Penomoran, PrefixLockSerialisesLockOnlyWriters) {
  auto first = db_.pool().begin();
  ASSERT_TRUE(first);
  ASSERT_TRUE(repo::kunci_awalan(*first, "SALDO-AWAL-2030"));
  auto second = std::async(std::launch::async, [&] {
    auto tx = db_.pool().begin();
    if (!tx) return false;
    // The result is computed while the transaction is open; leaving the lambda then ends it
    // without a commit.
    return repo::kunci_awalan(*tx, "SALDO-AWAL-2030").has_value();
  });
  EXPECT_EQ(second.wait_for(300ms), std::future_status::timeout);
  auto other = std::async(std::launch::async, [&] {
    auto tx = db_.pool().begin();
    return tx && repo::kunci_awalan(*tx, "SALDO-AWAL-2031").has_value();
  });
  ASSERT_EQ(other.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(other.get());
  // Ending the first transaction frees the prefix, so the second writer can now finish with
  // success.
  ASSERT_TRUE(first->commit());
  EXPECT_TRUE(second.get());
}

// --- posting ------------------------------------------------------------------------

class Posting : public Penomoran {
 protected:
  // Commits when the posting succeeds. On a refusal the transaction is dropped without a commit,
  // so callers can expect the tables to be unchanged.
  zenvaro::service::Hasil<std::string> post(const model::JurnalBaru& j) {
    auto tx = db_.pool().begin();
    if (!tx) return std::unexpected(tx.error());
    auto r = zenvaro::service::posting_jurnal(*tx, j);
    if (r) {
      if (auto c = tx->commit(); !c) return std::unexpected(c.error());
    }
    return r;
  }
  // The table name is joined into the text because an identifier cannot be a bound parameter.
  std::string count(const char* table) { return db_.query_value(std::string("SELECT COUNT(*) FROM ") + table); }
};

TEST_F(Posting, BalanceCheck) {
  struct Case {
    const char* name;
    std::vector<model::ItemJurnal> items;
    std::string pesan;  // empty: accepted
    // Compared for accepted cases; a refused case is checked for the missing header instead.
    int lines_stored;
  };
  // Items read as account, debit, credit. With negative amounts the sums still count every line:
  // debits 100 - 10 - 3 = 87 and credits 90 - 3 = 87 balance, but just two lines have a side above
  // zero and are stored. In the rounding case the raw 0.025 + 0.025 = 0.05 would pass, while 0.03
  // + 0.03 = 0.06 is refused.
  const std::vector<Case> cases = {
      {"difference 0.05 passes", {{"111010", 100.05, 0}, {"410010", 0, 100}}, "", 2},
      {"difference 0.06 refused",
       {{"111010", 100.06, 0}, {"410010", 0, 100}},
       "Peringatan Integritas Akuntansi: Jurnal tidak seimbang untuk bukti 'NOT-1'! Total Debet (Rp 100.06) != "
       "Total Kredit (Rp 100.00) (Selisih: Rp 0.06). Rincian Akun: [111010: D=100.06, K=0.00 | 410010: D=0.00, "
       "K=100.00]",
       0},
      {"zero and negative lines counted and listed, not stored",
       {{"111010", 100, 0}, {"999999", 0, 0}, {"410010", -5, 90}},
       "Peringatan Integritas Akuntansi: Jurnal tidak seimbang untuk bukti 'NOT-1'! Total Debet (Rp 95.00) != "
       "Total Kredit (Rp 90.00) (Selisih: Rp 5.00). Rincian Akun: [111010: D=100.00, K=0.00 | 999999: D=0.00, "
       "K=0.00 | 410010: D=-5.00, K=90.00]",
       0},
      {"negative debit balances a line; only lines above zero stored",
       {{"111010", 100, 0}, {"999999", 0, 0}, {"410010", -10, 90}, {"420030", -3, 0}, {"520020", 0, -3}},
       "",
       2},
      {"lines rounded to the cent before the check",
       {{"111010", 0.025, 0}, {"111010", 0.025, 0}},
       "Peringatan Integritas Akuntansi: Jurnal tidak seimbang untuk bukti 'NOT-1'! Total Debet (Rp 0.06) != "
       "Total Kredit (Rp 0.00) (Selisih: Rp 0.06). Rincian Akun: [111010: D=0.03, K=0.00 | 111010: D=0.03, K=0.00]",
       0},
      {"rounded lines within the tolerance", {{"111010", 100.004, 0}, {"410010", 0, 100.045}}, "", 2},
      {"no lines", {}, "", 0},
      {"a line with both sides keeps both", {{"111010", 50, 50}}, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing kunci_nomor_dokumen as well makes the numbering start over, so each accepted case
    // can expect 0001.
    db_.exec("DELETE FROM detail_jurnal; DELETE FROM jurnal; DELETE FROM kunci_nomor_dokumen");
    auto r = post({.nomor_bukti = "NOT-1", .keterangan = "Penjualan", .id_pengguna = "USR-1", .items = c.items});
    if (c.pesan.empty()) {
      ASSERT_TRUE(r) << r.error().pesan;
      EXPECT_EQ(*r, "JR-" + zenvaro::testing::local_date("%Y%m%d") + "-0001");
      // This holds for the case without lines too: its header is stored with no detail rows.
      EXPECT_EQ(count("jurnal"), "1");
      EXPECT_EQ(count("detail_jurnal"), std::to_string(c.lines_stored));
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().pesan, c.pesan);
      EXPECT_EQ(count("jurnal"), "0");
    }
  }
  // Looks at what the last case left, since the tables are cleared at the start of a case and not
  // at its end.
  EXPECT_EQ(db_.query_value("SELECT CONCAT(debet, '/', kredit) FROM detail_jurnal"), "50.00/50.00");
}

TEST_F(Posting, HeaderAndLinesAsStored) {
  seed("JR-" + zenvaro::testing::local_date("%Y%m%d") + "-0041");
  auto r = post({.nomor_bukti = "RJ-7",
                 .keterangan = "Retur",
                 .id_pengguna = "USR-2",
                 .items = {{"410010", 25.5, 0}, {"111010", 0, 0}, {"111010", 0, 25.5}}});
  // The seeded 0041 makes this number 0042.
  ASSERT_TRUE(r) << r.error().pesan;
  EXPECT_EQ(*r, "JR-" + zenvaro::testing::local_date("%Y%m%d") + "-0042");
  // The two comparisons yield 1 when true. CONCAT_WS skips NULL, so a missing text would shorten
  // the result and fail the test.
  EXPECT_EQ(db_.query_value("SELECT CONCAT_WS('|', nomor_bukti, keterangan, id_pengguna, tanggal = CURRENT_DATE(), "
                            "dibuat_pada IS NOT NULL) FROM jurnal WHERE nomor_jurnal = '" + *r + "'"),
            "RJ-7|Retur|USR-2|1|1");
  // Ordering by id_detail shows the lines in the order they were posted; the line with zero on
  // both sides is gone.
  EXPECT_EQ(db_.query_value("SELECT GROUP_CONCAT(CONCAT(kode_akun, ':', debet, ':', kredit) ORDER BY id_detail) "
                            "FROM detail_jurnal WHERE nomor_jurnal = '" + *r + "'"),
            "410010:25.50:0.00,111010:0.00:25.50");
}

TEST_F(Posting, RemovingAnEntryLeavesTheOthers) {
  auto first = post({.nomor_bukti = "SALDO-AWAL-2030", .keterangan = "K", .id_pengguna = "U",
                     .items = {{"111010", 10, 0}, {"310010", 0, 10}}});
  auto second = post({.nomor_bukti = "NOT-2", .keterangan = "K", .id_pengguna = "U",
                      .items = {{"111010", 7, 0}, {"410010", 0, 7}}});
  ASSERT_TRUE(first && second);
  {
    auto tx = db_.pool().begin();
    ASSERT_TRUE(tx);
    // The removal runs in the caller's transaction and takes effect with the commit that follows.
    ASSERT_TRUE(zenvaro::service::hapus_jurnal(*tx, *first));
    ASSERT_TRUE(tx->commit());
  }
  EXPECT_EQ(db_.query_value("SELECT GROUP_CONCAT(nomor_jurnal) FROM jurnal"), *second);
  EXPECT_EQ(db_.query_value("SELECT GROUP_CONCAT(CONCAT(nomor_jurnal, ':', kode_akun) ORDER BY id_detail) FROM "
                            "detail_jurnal"),
            *second + ":111010," + *second + ":410010");
}

TEST_F(Posting, AFailedStatementLeavesNothingOnceAbandoned) {
  // With six characters allowed, the first line still fits and the longer code of the second
  // fails, so the error comes after earlier statements of the posting have succeeded.
  db_.exec("ALTER TABLE detail_jurnal MODIFY kode_akun VARCHAR(6) NOT NULL");
  {
    // The inner block ends the transaction without a commit before the tables are counted.
    auto tx = db_.pool().begin();
    ASSERT_TRUE(tx);
    auto r = zenvaro::service::posting_jurnal(*tx, {.nomor_bukti = "X", .keterangan = "K", .id_pengguna = "U",
                                                    .items = {{"111010", 10, 0}, {"terlalu-panjang", 0, 10}}});
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().pesan.empty());
  }
  EXPECT_EQ(count("jurnal"), "0");
  EXPECT_EQ(count("detail_jurnal"), "0");
}

// --- mapping ------------------------------------------------------------------------

TEST_F(Penomoran, MappingResolvesWithDefaults) {
  auto empty = repo::ambil_pemetaan_akun(db_.pool());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // A key without a row resolves to its built-in account.
  for (const auto& b : model::kode_akun_bawaan) EXPECT_EQ(model::akun_untuk(*empty, b.kunci_transaksi), b.kode_akun);

  db_.exec("INSERT INTO pemetaan_akun VALUES ('kas_laci_kasir', '111099'), ('KAS_LACI_KASIR', '000000'), "
           "('bank_utama', ''), ('kunci_lain', '999999')");
  auto m = repo::ambil_pemetaan_akun(db_.pool());
  ASSERT_TRUE(m);
  // Keys are compared with regard to case, so the row KAS_LACI_KASIR with 000000 does not take
  // over.
  EXPECT_EQ(model::akun_untuk(*m, "kas_laci_kasir"), "111099");
  // An empty code that is stored counts as a setting and is not replaced by the default.
  EXPECT_EQ(model::akun_untuk(*m, "bank_utama"), "");
  EXPECT_EQ(model::akun_untuk(*m, "hpp_obat"), "510010");
  // The built-in keys are matched by exact case as well, and an unknown key gives an empty code.
  EXPECT_EQ(model::akun_untuk(*m, "Hpp_Obat"), "");
}

}  // namespace

// Sales returns, the sales history, the returns list and the dashboard figures on the
// real server and database.
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/local_date.hpp"
#include "support/stok_invariant.hpp"
#include "support/jurnal_entri.hpp"
#include "support_app/route_test.hpp"

namespace zv = zenvaro;
using nlohmann::json;
using zenvaro::testing::HttpResponse;

namespace {

// Drives the return, history, returns-list and dashboard routes over HTTP and compares the replies
// and the rows left in the database with exact expected text. The fixture seeds stock and a
// customer; a test then inserts sales straight into the tables, posts return requests built by the
// JSON helpers, and reads the outcome back through single-value SQL queries. Return numbers are
// expected to run from 1 within each test, so a test must start with no returns and an unused
// number counter, and an earlier accepted return shifts the numbers expected after it. Footprint
// snapshots show that a refused return changed nothing, and the stock and journal checks look at
// consistency across tables.
constexpr const char* kBerhasil = "Retur penjualan berhasil diproses";

// Drug A: batch 1 "aktif" (90 left), batch 2 "karantina" (10 left). Drug B: batch 3
// "aktif" (50 left). Customer PLG-1 owes 3000.
class ReturRoutes : public zv::testing::RouteTest {
 protected:
  // The drug's stok_sekarang counts active batches only: OBT-A has 90 although its two batches
  // hold 90 + 10. The stock figures expected in the tests are these seeds plus what was returned.
  ReturRoutes() {
    db->exec(R"sql(
      INSERT INTO obat (id_obat, nama_obat, satuan_dasar, stok_sekarang) VALUES
        ('OBT-A', 'Obat A', 'Tablet', 90), ('OBT-B', 'Obat B', 'Tablet', 50);
      INSERT INTO batch_obat (id_batch, id_obat, nomor_batch, tanggal_kadaluarsa, sisa_stok, status_batch) VALUES
        (1, 'OBT-A', 'A-1', '2028-01-31', 90, 'aktif'), (2, 'OBT-A', 'A-2', '2028-01-31', 10, 'karantina'),
        (3, 'OBT-B', 'B-1', '2028-01-31', 50, 'aktif');
      INSERT INTO pelanggan (id_pelanggan, nama_pelanggan, plafon_piutang, sisa_piutang) VALUES
        ('PLG-1', 'Pelanggan Satu', 0, 3000);
    )sql");
  }

  // A stored sale; `lines` are "(id_obat, id_batch, jumlah, faktor_kali, harga_satuan)" rows.
  void sale(const std::string& nomor, const std::string& lines, double bruto, double pembulatan,
            const std::string& status_bayar = "lunas", const std::string& extra_cols = "",
            const std::string& extra_vals = "") {
    // Only the sale's own rows are written; batch and drug stock stay as seeded, as if the goods
    // had already left. bruto is taken as given and not summed from the lines, which lets a test
    // pair 10000 worth of lines with a bruto of 4000 or 0. extra_cols and extra_vals are pasted in
    // directly, so each must start with a comma and both must name the same number of columns.
    db->exec(fmt::format(
        "INSERT INTO penjualan (nomor_nota, tanggal_waktu, id_jenis_harga, jenis_penjualan, metode_pembayaran, "
        "tipe_ppn, id_pengguna, total_bruto, pembulatan, total_netto, status_pembayaran{}) "
        "VALUES ('{}', NOW(), 'UMUM', 'bebas', 'tunai', 'non_ppn', 'USR-KASIR', {}, {}, {}, '{}'{})",
        extra_cols, nomor, bruto, pembulatan, bruto + pembulatan, status_bayar, extra_vals));
    // The all-NULL first row exists to give the columns of the VALUES list their names, and the
    // WHERE drops it again. A line ('OBT-B', 3, 2, 10, 9000) is stored as 20 base units with a
    // subtotal of 18000. The unit is always 1 here.
    db->exec(fmt::format(
        "INSERT INTO detail_penjualan (nomor_nota, id_obat, id_satuan, id_batch, jumlah, faktor_kali, "
        "jumlah_satuan_dasar, harga_satuan, subtotal) SELECT '{}', l.o, 1, l.b, l.j, l.f, l.j * l.f, l.h, l.j * l.h "
        "FROM (SELECT NULL AS o, NULL AS b, NULL AS j, NULL AS f, NULL AS h UNION ALL VALUES {}) l "
        "WHERE l.o IS NOT NULL",
        nomor, lines));
  }

  // Unit 7 differs from the unit 1 of the stored sale line on purpose of comparison: the return's
  // detail row shows 7, so the unit is kept from the request.
  static json item(const char* obat, int batch, int jumlah) {
    // The factor and the price sent are replaced by the sold line's.
    return json{{"id_obat", obat}, {"id_satuan", 7},         {"id_batch", batch},
                {"jumlah", jumlah}, {"faktor_kali", 1}, {"harga_satuan", 1}};
  }
  // The session and customer ids are left out, and a test that needs them adds the keys to the
  // returned object before posting.
  static json retur(const std::string& nota, json items, const std::string& metode = "tunai",
                    const std::string& alasan = "Rusak") {
    return json{{"nomor_nota", nota}, {"metode_pengembalian", metode}, {"alasan", alasan}, {"items", std::move(items)}};
  }
  // Passing std::nullopt as the role sends the request without a token.
  HttpResponse post(const json& body, std::optional<std::string> role = "kasir") {
    return call("POST", "/api/pos/retur", body.dump(), role);
  }
  static std::string refused(const std::string& pesan) { return envelope("Gagal memproses retur: " + pesan); }
  // The four-digit padding makes text order equal to number order, on which the ORDER BY
  // nomor_retur_jual and the lookup of the largest number in a set rely. rj(3) ends in -0003.
  static std::string rj(int n) { return "RJ-" + zv::testing::local_date("%Y%m%d") + "-" + fmt::format("{:04}", n); }
  // The whole body is compared as text, so the keys stand in alphabetical order as the server
  // sends them. Doubled braces are fmt's escape for a single one.
  static std::string accepted(int n) {
    return fmt::format(R"({{"nomor_retur":"{}","pesan":"{}","success":true}})", rj(n), kBerhasil);
  }

  // Yields a single value, so queries fold several rows into one string with GROUP_CONCAT and
  // CONCAT_WS. CONCAT_WS skips NULL arguments, hence the IFNULL around columns that may be NULL;
  // without it the fields after them would shift unnoticed.
  std::string q(const std::string& sql) { return db->query_value(sql); }
  // Lines come back as account,debit,credit joined by " / ", in the order the expected strings
  // list them.
  std::string journal(const std::string& nomor) { return zv::testing::baris_jurnal(*db, nomor); }
  // Every row a return writes, as one text to compare.
  std::string footprint() {
    // Stock and receivables are listed per row, so two changes that cancel out still show, while
    // the written documents are only counted. The sum over kunci_nomor_dokumen reveals a number
    // that was taken but not given back.
    return q("SELECT CONCAT_WS('|', (SELECT COUNT(*) FROM retur_penjualan), "
             "(SELECT COUNT(*) FROM detail_retur_penjualan), "
             "(SELECT GROUP_CONCAT(sisa_stok ORDER BY id_batch) FROM batch_obat), "
             "(SELECT GROUP_CONCAT(stok_sekarang ORDER BY id_obat) FROM obat), (SELECT COUNT(*) FROM kartu_stok), "
             "(SELECT GROUP_CONCAT(sisa_piutang ORDER BY id_pelanggan) FROM pelanggan), "
             "(SELECT COUNT(*) FROM jurnal), (SELECT COUNT(*) FROM detail_jurnal), "
             "(SELECT IFNULL(SUM(urutan_terakhir), 0) FROM kunci_nomor_dokumen))");
  }
  std::string unbalanced() {
    // Counts journals whose debit and credit sums differ by more than half a cent, so "0" means
    // all balance. Grouping runs over the detail lines, so a journal header without lines is not
    // counted.
    return q("SELECT COUNT(*) FROM (SELECT nomor_jurnal FROM detail_jurnal GROUP BY nomor_jurnal "
             "HAVING ABS(SUM(debet) - SUM(kredit)) > 0.005) t");
  }
};

}  // namespace

TEST_F(ReturRoutes, OneReturnWritesEveryRow) {
  // The open session belongs to USR-X while the return is made by USR-KASIR, yet the return is
  // expected to carry session 1: the session is not matched on the user.
  db->exec("INSERT INTO sesi_kasir (id_pengguna, id_terminal, waktu_buka, status) VALUES "
           "('USR-X', 'KASIR-01', NOW(), 'buka')");
  // Ten tablets at 1000 and two strips of ten at 9000 (sold with a line discount: the
  // refund is at the undiscounted price).
  sale("NOT-1", "('OBT-A', 1, 10, 1, 1000), ('OBT-B', 3, 2, 10, 9000)", 28000, 0);
  // The refund is 4 x 1000 + 1 x 9000 = 13000, from the sold lines' prices and not the price of 1
  // that item() sends. The reason has outer spaces to show that it is stored untrimmed.
  auto r = post(retur("NOT-1", json::array({item("OBT-A", 1, 4), item("OBT-B", 3, 1)}), "tunai", "  Rusak "));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, accepted(1));

  EXPECT_EQ(q("SELECT CONCAT_WS('|', nomor_retur_jual, id_sesi, nomor_nota, IFNULL(id_pelanggan, 'null'), "
              "total_retur, metode_pengembalian, id_pengguna, alasan, tanggal_waktu IS NOT NULL) FROM retur_penjualan"),
            rj(1) + "|1|NOT-1|null|13000.00|tunai|USR-KASIR|  Rusak |1");
  // One strip with the sold factor 10 gives 10 base units, although the request said factor 1.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(CONCAT_WS(',', id_obat, id_satuan, id_batch, jumlah, faktor_kali, "
              "jumlah_satuan_dasar, harga_satuan, subtotal) ORDER BY id_detail SEPARATOR ' / ') "
              "FROM detail_retur_penjualan"),
            "OBT-A,7,1,4.0000,1,4.0000,1000.00,4000.00 / OBT-B,7,3,1.0000,10,10.0000,9000.00,9000.00");
  // Stock rises in base units: batch 1 goes 90 + 4 = 94 and batch 3 goes 50 + 10 = 60, while batch
  // 2 is untouched.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(sisa_stok ORDER BY id_batch) FROM batch_obat"), "94.0000,10.0000,60.0000");
  // The reference is compared inside SQL and shows as 1 when it is the return's number. Three
  // spaces follow the colon in the note: one from the note's own text and two from the untrimmed
  // reason.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(CONCAT_WS(',', id_obat, id_batch, jenis_mutasi, nomor_referensi = '" + rj(1) +
              "', masuk, keluar, saldo_akhir, keterangan, id_pengguna) ORDER BY id_kartu SEPARATOR ' / ') "
              "FROM kartu_stok"),
            "OBT-A,1,retur_jual,1,4.0000,0.0000,94.0000,Retur nota NOT-1:   Rusak ,USR-KASIR / "
            "OBT-B,3,retur_jual,1,10.0000,0.0000,60.0000,Retur nota NOT-1:   Rusak ,USR-KASIR");
  EXPECT_EQ(q("SELECT CONCAT_WS('|', keterangan, id_pengguna) FROM jurnal"),
            "RETUR PENJUALAN " + rj(1) + " (NOTA: NOT-1)|USR-KASIR");
  EXPECT_EQ(journal(rj(1)), "410010,13000.00,0.00 / 111010,0.00,13000.00");
  EXPECT_EQ(zv::testing::stok_tidak_konsisten(*db), "");

  // A session named by the request is stored unchecked; without one and without an
  // open session, none.
  json body = retur("NOT-1", json::array({item("OBT-A", 1, 1)}));
  body["id_sesi"] = 77;
  body["id_pelanggan"] = "PLG-9";
  ASSERT_EQ(post(body).status, 200);
  // With the only session closed, the next return has none to fall back on and stores NULL.
  db->exec("UPDATE sesi_kasir SET status = 'tutup'");
  ASSERT_EQ(post(retur("NOT-1", json::array({item("OBT-A", 1, 1)}))).body, accepted(3));
  // Sorting by return number gives the order of posting: open session taken, session named by the
  // request, no session.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(CONCAT_WS(',', IFNULL(id_sesi, 'null'), IFNULL(id_pelanggan, 'null')) "
              "ORDER BY nomor_retur_jual SEPARATOR ' / ') FROM retur_penjualan"),
            "1,null / 77,PLG-9 / null,null");
  // An unknown customer of a cash refund changes nobody.
  EXPECT_EQ(q("SELECT sisa_piutang FROM pelanggan"), "3000.00");
}

TEST_F(ReturRoutes, MoneyByMethodAndRounding) {
  // Each case: a sale of ten tablets at 1000 with its bruto and rounding, a return of
  // five (5000) by the method; the share, the journal and the customer's receivable.
  struct Case {
    const char* name;
    double bruto;
    double pembulatan;
    // tunai and unlisted methods such as voucher credit 111010, transfer credits 112010, and
    // potong_piutang and potong_nota credit 113010.
    const char* metode;
    // Whether the request names PLG-1. Without a customer, a receivable refund still credits
    // 113010 but lowers nobody's balance.
    bool pelanggan;
    const char* status_bayar;
    // The value of the returned goods alone; the rounding share appears in the journal and the
    // refund but never in this column.
    const char* total_retur;
    // A positive share is a debit on 420030 and raises the refund; a negative one is a credit on
    // 520020 and lowers it. Lines with a zero amount are left out.
    const char* jurnal;
    // The customer's balance after the return, starting from 3000. It stops at zero: a refund of
    // 5025 against 3000 leaves 0.00, not -2025.
    const char* piutang;
  };
  // The share is the sale's rounding times returned value over bruto, rounded to a whole number:
  // 50 x 5000 / 10000 = 25, and 75 gives 37.5, so 38. The ratio is capped at 1, so 5000 returned
  // on a bruto of 4000 takes 40 and not 50. A negative share cannot exceed the return: -9000
  // becomes -5000, the refund is 0 and the cash line disappears.
  const Case cases[] = {
      {"positive share", 10000, 50, "tunai", false, "lunas", "5000.00",
       "410010,5000.00,0.00 / 420030,25.00,0.00 / 111010,0.00,5025.00", "3000.00"},
      {"negative share", 10000, -50, "tunai", false, "lunas", "5000.00",
       "410010,5000.00,0.00 / 520020,0.00,25.00 / 111010,0.00,4975.00", "3000.00"},
      {"half away from zero", 10000, 75, "transfer", false, "lunas", "5000.00",
       "410010,5000.00,0.00 / 420030,38.00,0.00 / 112010,0.00,5038.00", "3000.00"},
      {"negative half away from zero", 10000, -75, "transfer", false, "lunas", "5000.00",
       "410010,5000.00,0.00 / 520020,0.00,38.00 / 112010,0.00,4962.00", "3000.00"},
      {"other method to the drawer", 10000, 0, "voucher", false, "belum_lunas", "5000.00",
       "410010,5000.00,0.00 / 111010,0.00,5000.00", "3000.00"},
      {"return above bruto takes the whole rounding", 4000, 40, "tunai", false, "lunas", "5000.00",
       "410010,5000.00,0.00 / 420030,40.00,0.00 / 111010,0.00,5040.00", "3000.00"},
      {"zero bruto gives no share", 0, 90, "tunai", false, "lunas", "5000.00",
       "410010,5000.00,0.00 / 111010,0.00,5000.00", "3000.00"},
      {"negative share clamped to the return", 4000, -9000, "tunai", false, "lunas", "5000.00",
       "410010,5000.00,0.00 / 520020,0.00,5000.00", "3000.00"},
      {"receivable refund with a share", 10000, 50, "potong_piutang", true, "belum_lunas", "5000.00",
       "410010,5000.00,0.00 / 420030,25.00,0.00 / 113010,0.00,5025.00", "0.00"},
      {"receivable note without customer", 10000, 0, "potong_nota", false, "belum_lunas", "5000.00",
       "410010,5000.00,0.00 / 113010,0.00,5000.00", "3000.00"},
  };
  // Serves as both the sale's suffix and the expected return number, so the two stay in step only
  // while each case succeeds. That is why the body is checked with ASSERT: a refusal takes no
  // number and would make all later cases fail too.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The receivable case empties the balance, and the case after it expects 3000 again.
    db->exec("UPDATE pelanggan SET sisa_piutang = 3000");
    const std::string nota = fmt::format("NOT-M{}", ++n);
    sale(nota, "('OBT-A', 1, 10, 1, 1000)", c.bruto, c.pembulatan, c.status_bayar);
    json body = retur(nota, json::array({item("OBT-A", 1, 5)}), c.metode);
    if (c.pelanggan) body["id_pelanggan"] = "PLG-1";
    auto r = post(body);
    ASSERT_EQ(r.body, accepted(n));
    EXPECT_EQ(q("SELECT total_retur FROM retur_penjualan WHERE nomor_retur_jual = '" + rj(n) + "'"), c.total_retur);
    EXPECT_EQ(journal(rj(n)), c.jurnal);
    EXPECT_EQ(q("SELECT sisa_piutang FROM pelanggan"), c.piutang);
  }
  // A receivable refund lowers the receivable by the refund.
  db->exec("UPDATE pelanggan SET sisa_piutang = 10000");
  // The refund is 5000 plus a share of 25, so 10000 falls to 4975: the balance drops by the refund
  // including rounding, not by total_retur.
  sale("NOT-M99", "('OBT-A', 1, 10, 1, 1000)", 10000, 50, "belum_lunas");
  json body = retur("NOT-M99", json::array({item("OBT-A", 1, 5)}), "potong_nota");
  body["id_pelanggan"] = "plg-1 ";  // stored as the customer's
  ASSERT_EQ(post(body).status, 200);
  EXPECT_EQ(q("SELECT sisa_piutang FROM pelanggan"), "4975.00");
  // The brackets make a trailing space visible, which a plain comparison of the column could hide.
  EXPECT_EQ(q("SELECT CONCAT('[', id_pelanggan, ']') FROM retur_penjualan WHERE nomor_nota = 'NOT-M99'"), "[PLG-1]");
  EXPECT_EQ(unbalanced(), "0");
  EXPECT_EQ(zv::testing::stok_tidak_konsisten(*db), "");
}

TEST_F(ReturRoutes, ChecksInOrderLeaveNothing) {
  // The second line names batch 99, which has no row in batch_obat. It lets a request pass the
  // check against the sale's lines and fail on the batch lookup itself.
  sale("NOT-1", "('OBT-A', 1, 10, 1, 1000), ('OBT-A', 99, 1, 1, 1000)", 11000, 0);
  sale("NOT-T", "('OBT-B', 3, 5, 1, 2000)", 10000, 0, "belum_lunas");
  // Taken after the sales are stored, so any later difference comes from a return.
  const std::string awal = footprint();
  struct Case {
    json body;
    std::string pesan;
  };
  // Several bodies break more than one rule, and the message shows which check runs first. The
  // first has a blank note, no items and no reason, and is refused for the note; NOT-T with an
  // unknown drug and quantity 0 is refused for being unpaid. Blank tests cover tabs and the wide
  // space U+3000, but the note is looked up untrimmed, so " NOT-1" is not found. In the 6 + 5 case
  // the first item leaves 4, and the second fails against that.
  const Case cases[] = {
      {retur(" \t", json::array(), "tunai", ""), "Nomor nota tidak boleh kosong"},
      {retur("NOT-1", json::array(), "tunai", ""), "Item retur tidak boleh kosong"},
      {retur("NOT-1", json::array({item("OBT-A", 1, 1)}), "tunai", "\u3000 "), "Alasan retur harus dicantumkan"},
      {retur("NOT-X", json::array({item("OBT-A", 1, 0)})), "Nota transaksi NOT-X tidak ditemukan"},
      {retur(" NOT-1", json::array({item("OBT-A", 1, 1)})), "Nota transaksi  NOT-1 tidak ditemukan"},
      {retur("NOT-T", json::array({item("OBT-X", 1, 0)})),
       "Nota NOT-T belum lunas (tempo). Pengembalian harus menggunakan metode potong piutang/nota, bukan uang tunai "
       "laci kasir!"},
      {retur("NOT-1", json::array({item("OBT-A", 1, 1), item("OBT-A", 1, 0)})),
       "Jumlah item retur harus lebih besar dari 0"},
      {retur("NOT-1", json::array({item("OBT-A", 1, -3)})), "Jumlah item retur harus lebih besar dari 0"},
      {retur("NOT-1", json::array({item("OBT-A", 1, 1), item("OBT-B", 3, 1)})),
       "Item obat OBT-B batch 3 tidak ditemukan pada nota transaksi NOT-1"},
      {retur("NOT-1", json::array({item("OBT-A", 2, 1)})),
       "Item obat OBT-A batch 2 tidak ditemukan pada nota transaksi NOT-1"},
      {retur("NOT-1", json::array({item("OBT-A", 99, 1)})), "Batch ID 99 tidak ditemukan"},
      {retur("NOT-1", json::array({item("OBT-A", 1, 11)})),
       "Jumlah retur untuk obat OBT-A (11) melebihi sisa yang dapat diretur! (Beli: 10, Sudah diretur: 0, Sisa: 10)"},
      // Items of one request on one line are counted together.
      {retur("NOT-1", json::array({item("OBT-A", 1, 6), item("OBT-A", 1, 5)})),
       "Jumlah retur untuk obat OBT-A (5) melebihi sisa yang dapat diretur! (Beli: 10, Sudah diretur: 6, Sisa: 4)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pesan);
    auto r = post(c.body);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, refused(c.pesan));
    // Compared after each refusal, so a leftover is blamed on the case that caused it. It matters
    // most where a valid item precedes the failing one, because the first item must not stay
    // written.
    EXPECT_EQ(footprint(), awal);
  }
  // The unpaid-sale check is exact: another method, or "Tunai", passes it.
  EXPECT_EQ(post(retur("NOT-T", json::array({item("OBT-B", 3, 1)}), "Tunai")).body, accepted(1));

  // Without a token the guard answers; a body that does not fit is refused before it.
  auto r = post(retur("NOT-1", json::array({item("OBT-A", 1, 1)})), std::nullopt);
  EXPECT_EQ(r.status, 401);
  // No role is passed here either, so a 422 instead of a 401 shows that the body is checked first.
  r = call("POST", "/api/pos/retur", R"({"nomor_nota":"NOT-1","metode_pengembalian":"tunai","alasan":"x"})");
  EXPECT_EQ(r.status, 422);
  EXPECT_TRUE(r.body.find("items") != std::string::npos) << r.body;
}

TEST_F(ReturRoutes, ReturnableQuantityShrinksToNothing) {
  sale("NOT-1", "('OBT-A', 1, 10, 1, 1000)", 10000, 0);
  ASSERT_EQ(post(retur("NOT-1", json::array({item("OBT-A", 1, 4)}))).body, accepted(1));
  // Earlier returns of the same sale line count against it: 10 sold less 4 returned leaves 6, so 7
  // is refused as a whole and not cut down to 6.
  EXPECT_EQ(post(retur("NOT-1", json::array({item("OBT-A", 1, 7)}))).body,
            refused("Jumlah retur untuk obat OBT-A (7) melebihi sisa yang dapat diretur! (Beli: 10, Sudah diretur: "
                    "4, Sisa: 6)"));
  // Exactly the remainder is allowed, and the number is 2 because the refusal in between took
  // none.
  ASSERT_EQ(post(retur("NOT-1", json::array({item("OBT-A", 1, 6)}))).body, accepted(2));
  EXPECT_EQ(post(retur("NOT-1", json::array({item("OBT-A", 1, 1)}))).body,
            refused("Jumlah retur untuk obat OBT-A (1) melebihi sisa yang dapat diretur! (Beli: 10, Sudah diretur: "
                    "10, Sisa: 0)"));
  // Batch 1 is active, so batch and drug rise together: 90 + 4 + 6 = 100.
  EXPECT_EQ(q("SELECT CONCAT_WS('|', sisa_stok, (SELECT stok_sekarang FROM obat WHERE id_obat = 'OBT-A')) "
              "FROM batch_obat WHERE id_batch = 1"),
            "100.0000|100.0000");
  EXPECT_EQ(zv::testing::stok_tidak_konsisten(*db), "");
}

TEST_F(ReturRoutes, ReturnIntoQuarantinedBatchRaisesTheBatchOnly) {
  sale("NOT-1", "('OBT-A', 2, 5, 1, 1000)", 5000, 0);
  ASSERT_EQ(post(retur("NOT-1", json::array({item("OBT-A", 2, 3)}))).body, accepted(1));
  // The goods go back to the batch they were sold from, even in quarantine: batch 2 goes from 10
  // to 13.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(sisa_stok ORDER BY id_batch) FROM batch_obat"), "90.0000,13.0000,50.0000");
  // Quarantined goods are not sellable stock, so the drug's total stays at its active 90.
  EXPECT_EQ(q("SELECT stok_sekarang FROM obat WHERE id_obat = 'OBT-A'"), "90.0000");
  // The stock card records 3 coming in but a balance of 90, since the balance follows the drug's
  // active stock and not the batch. A reader who adds masuk to the previous balance would expect
  // 93.
  EXPECT_EQ(q("SELECT CONCAT_WS(',', jenis_mutasi, masuk, saldo_akhir) FROM kartu_stok"), "retur_jual,3.0000,90.0000");
  EXPECT_EQ(zv::testing::stok_tidak_konsisten(*db), "");
}

TEST_F(ReturRoutes, RefusedJournalLeavesNothingAndTakesNoNumber) {
  sale("NOT-1", "('OBT-A', 1, 10, 1, 1000)", 10000, 0);
  // The trigger makes the database refuse journal lines, a failure that the request checks cannot
  // foresee. Whatever the return wrote before that point has to be rolled back with it.
  db->exec("CREATE TRIGGER tolak_jurnal BEFORE INSERT ON detail_jurnal FOR EACH ROW "
           "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'jurnal ditolak'");
  const std::string awal = footprint();
  auto r = post(retur("NOT-1", json::array({item("OBT-A", 1, 2)})));
  EXPECT_EQ(r.status, 400);
  // Only the start and the trigger's text are checked; the wording between them comes from the
  // database layer.
  EXPECT_TRUE(r.body.starts_with(R"({"pesan":"Gagal memproses retur: )") && r.body.find("jurnal ditolak") != std::string::npos)
      << r.body;
  // Includes the number counter, so the number must be drawn in the same transaction as the rows.
  EXPECT_EQ(footprint(), awal);
  // The trigger has to go before the retry, which then succeeds with number 1 as if the failed
  // attempt had not happened.
  db->exec("DROP TRIGGER tolak_jurnal");
  EXPECT_EQ(post(retur("NOT-1", json::array({item("OBT-A", 1, 2)}))).body, accepted(1));
}

TEST_F(ReturRoutes, ConcurrentReturnsOfTheLastUnitLetOneThrough) {
  // A single unit is sold, so at most one of the eight requests can be allowed.
  sale("NOT-1", "('OBT-A', 1, 1, 1, 1000)", 1000, 0);
  constexpr int kReturns = 8;
  // Sized before the threads start, so each one writes its own element and no lock or reallocation
  // is involved.
  std::vector<HttpResponse> hasil(kReturns);
  {
    // std::jthread joins in its destructor, so the end of this block waits for all requests.
    // Reading the results inside the block would race with the threads.
    std::vector<std::jthread> threads;
    // The index is captured by value because the loop variable moves on while the threads run.
    for (int i = 0; i < kReturns; ++i)
      threads.emplace_back([&, i] { hasil[i] = post(retur("NOT-1", json::array({item("OBT-A", 1, 1)}))); });
  }
  int ok = 0;
  for (const auto& r : hasil) {
    if (r.status == 200) {
      ++ok;
      continue;
    }
    // The losers must fail with the ordinary quantity message showing the winner's unit as
    // returned. A deadlock or lock timeout reported to the client would fail the test, even with
    // just one success.
    EXPECT_EQ(r.body, refused("Jumlah retur untuk obat OBT-A (1) melebihi sisa yang dapat diretur! (Beli: 1, Sudah "
                              "diretur: 1, Sisa: 0)"));
  }
  EXPECT_EQ(ok, 1);
  // One unit on top of 90, which rules out a second stock change behind a refused reply.
  EXPECT_EQ(q("SELECT sisa_stok FROM batch_obat WHERE id_batch = 1"), "91.0000");
  EXPECT_EQ(q("SELECT COUNT(*) FROM retur_penjualan"), "1");
  EXPECT_EQ(q("SELECT COUNT(*) FROM jurnal"), "1");
  EXPECT_EQ(zv::testing::stok_tidak_konsisten(*db), "");
}

TEST_F(ReturRoutes, ConcurrentReturnsOfDifferentSalesAllSucceed) {
  constexpr int kReturns = 8;
  // Odd indexes sell OBT-A and even ones OBT-B, four each, so the requests share batch rows and
  // the number counter but no sale.
  for (int i = 0; i < kReturns; ++i)
    sale(fmt::format("NOT-{}", i), i % 2 ? "('OBT-A', 1, 2, 1, 1000)" : "('OBT-B', 3, 2, 1, 500)", 2000, 0);
  std::vector<HttpResponse> hasil(kReturns);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kReturns; ++i)
      threads.emplace_back([&, i] {
        hasil[i] = post(retur(fmt::format("NOT-{}", i),
                              json::array({i % 2 ? item("OBT-A", 1, 1) : item("OBT-B", 3, 1)})));
      });
  }
  // Eight distinct numbers whose largest is 8 leave no room for a gap or a duplicate when counting
  // starts at 1.
  std::set<std::string> numbers;
  for (const auto& r : hasil) {
    ASSERT_EQ(r.status, 200) << r.body;
    numbers.insert(json::parse(r.body)["nomor_retur"].get<std::string>());
  }
  EXPECT_EQ(numbers.size(), std::size_t{kReturns});
  EXPECT_EQ(*numbers.rbegin(), rj(kReturns));
  // Four single-unit returns per batch: 90 + 4 and 50 + 4. A lost update between threads would
  // show as a lower figure.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(sisa_stok ORDER BY id_batch) FROM batch_obat"), "94.0000,10.0000,54.0000");
  EXPECT_EQ(unbalanced(), "0");
  EXPECT_EQ(zv::testing::stok_tidak_konsisten(*db), "");
}

// ---- History and returns list ----------------------------------------------------------

TEST_F(ReturRoutes, HistoryShowsReturnsStatusAndNames) {
  // USR-KASIR gets a user row and USR-GONE does not, so that sales and returns by the latter are
  // listed with a null name.
  db->exec("INSERT INTO pengguna (id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran) VALUES "
           "('USR-KASIR', 'Kasir Satu', 'kasir1', 'x', 'kasir')");
  // Oldest first: a sale fully returned (netto 0), one partly, one fully, one with none.
  sale("NOT-1", "('OBT-A', 1, 10, 1, 1000)", 10000, 0, "lunas", ", id_pelanggan, nama_pasien",
       ", 'PLG-1', 'Pasien'");
  // sale() stamps NOW(), so the sale is moved back to become the oldest of the four.
  db->exec("UPDATE penjualan SET tanggal_waktu = NOW() - INTERVAL 4 HOUR WHERE nomor_nota = 'NOT-1'");
  // Two returns on one sale must add up to 5000 in a single history row, not repeat the sale.
  ASSERT_EQ(post(retur("NOT-1", json::array({item("OBT-A", 1, 3)}))).status, 200);
  ASSERT_EQ(post(retur("NOT-1", json::array({item("OBT-A", 1, 2)}))).status, 200);
  db->exec(R"sql(
    INSERT INTO penjualan (nomor_nota, tanggal_waktu, id_pelanggan, id_jenis_harga, jenis_penjualan, nama_pasien,
                           metode_pembayaran, tipe_ppn, id_pengguna, total_bruto, total_netto, status,
                           status_pembayaran, foto_resep_url) VALUES
      ('NOT-2', NOW() - INTERVAL 3 HOUR, 'PLG-X', 'UMUM', 'resep', NULL, 'qris', 'non_ppn', 'USR-GONE', 0, 0,
       'batal', 'belum_lunas', 'RSP_1.jpg'),
      ('NOT-3', NOW() - INTERVAL 2 HOUR, NULL, 'UMUM', 'bebas', '', 'tunai', 'non_ppn', 'USR-KASIR', 5000, 5000,
       'selesai', 'lunas', NULL),
      ('NOT-4', NOW() - INTERVAL 1 HOUR, NULL, 'UMUM', 'bebas', NULL, 'tunai', 'non_ppn', 'USR-KASIR', 700, 700,
       'selesai', 'lunas', NULL);
    INSERT INTO retur_penjualan (nomor_retur_jual, tanggal_waktu, nomor_nota, total_retur, metode_pengembalian,
                                 id_pengguna, alasan) VALUES
      ('RJ-A', NOW(), 'NOT-2', 1, 'tunai', 'USR-GONE', 'x'), ('RJ-B', NOW(), 'NOT-3', 5000, 'tunai', 'USR-KASIR', 'y');
  )sql");

  auto r = call("GET", "/api/pos/riwayat", std::nullopt, "gudang");
  ASSERT_EQ(r.status, 200) << r.body;
  const auto data = json::parse(r.body)["data"];
  ASSERT_EQ(data.size(), 4u);
  std::vector<std::string> got;
  // dump() is used where a value may be null and to pin the number format, such as 0.0 rather than
  // 0.
  for (const auto& row : data)
    got.push_back(fmt::format("{}|{}|{}|{}|{}|{}|{}", row["nomor_nota"].get<std::string>(),
                              row["nama_pelanggan"].get<std::string>(), row["total_retur"].dump(),
                              row["status_retur"].get<std::string>(), row["nama_kasir"].dump(),
                              row["foto_resep_url"].dump(), row["id_pelanggan"].dump()));
  // Newest first. The status compares the returned sum with the netto: 0 is normal, 5000 of 10000
  // partial, 5000 of 5000 full, and 1 against a netto of 0 is full too. The customer's name wins
  // over the patient's; with neither it is "Umum", as for the unknown PLG-X. An empty patient name
  // is not NULL and stays empty, as in NOT-3.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "NOT-4|Umum|0.0|normal|\"Kasir Satu\"|null|null",
                     "NOT-3||5000.0|retur_penuh|\"Kasir Satu\"|null|null",
                     "NOT-2|Umum|1.0|retur_penuh|null|\"RSP_1.jpg\"|\"PLG-X\"",
                     "NOT-1|Pelanggan Satu|5000.0|retur_sebagian|\"Kasir Satu\"|null|\"PLG-1\"",
                 }));
  // Pins the number of keys, so a column added to or dropped from the reply is noticed.
  EXPECT_EQ(data[0].size(), 16u);
  EXPECT_EQ(data[3]["tanggal_waktu"].get<std::string>().size(), 19u);

  // Paging, and the query string's refusals before any query.
  r = call("GET", "/api/pos/riwayat?limit=2&offset=1&x=y", std::nullopt, "kasir");
  ASSERT_EQ(r.status, 200);
  const auto page = json::parse(r.body)["data"];
  // Offset 1 skips NOT-4 and the limit takes the next two; the unknown parameter x is ignored.
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0]["nomor_nota"], "NOT-3");
  EXPECT_EQ(page[1]["nomor_nota"], "NOT-2");
  for (const char* bad : {"limit=abc", "limit=", "limit=1&limit=2"}) {
    r = call("GET", std::string("/api/pos/riwayat?") + bad, std::nullopt, "kasir");
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_TRUE(r.body.starts_with("Failed to deserialize query string: ")) << r.body;
  }
  EXPECT_EQ(call("GET", "/api/pos/riwayat").status, 401);
  EXPECT_EQ(call("GET", "/api/pos/retur/daftar").status, 401);

  // The returns list: newest first, minutes only, the clerk's name or null.
  r = call("GET", "/api/pos/retur/daftar", std::nullopt, "apoteker");
  ASSERT_EQ(r.status, 200) << r.body;
  const auto list = json::parse(r.body)["data"];
  // One row per return, so the two returns of NOT-1 both appear next to RJ-A and RJ-B.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].size(), 7u);
  EXPECT_EQ(list[0]["tanggal_waktu"].get<std::string>().size(), 16u);
  // Names are collected in a set because the returns were made moments apart and their order is
  // not the point here.
  std::set<std::string> petugas;
  for (const auto& row : list) petugas.insert(row["nama_petugas"].dump());
  EXPECT_EQ(petugas, (std::set<std::string>{"null", "\"Kasir Satu\""}));
}

TEST_F(ReturRoutes, ReturnsListShowsTheHundredNewest) {
  std::string values;
  // Row i is 200 - i minutes old, so a higher number is newer: RJ-001 is 199 minutes old and
  // RJ-101 is 99. With 101 rows, one more than the list holds, RJ-001 is the one left out.
  for (int i = 1; i <= 101; ++i)
    values += fmt::format("{}('RJ-{:03}', NOW() - INTERVAL {} MINUTE, 'NOT-1', 1, 'tunai', 'U', 'x')",
                          i > 1 ? ", " : "", i, 200 - i);
  db->exec("INSERT INTO retur_penjualan (nomor_retur_jual, tanggal_waktu, nomor_nota, total_retur, "
           "metode_pengembalian, id_pengguna, alasan) VALUES " + values);
  auto r = call("GET", "/api/pos/retur/daftar", std::nullopt, "kasir");
  ASSERT_EQ(r.status, 200);
  const auto list = json::parse(r.body)["data"];
  ASSERT_EQ(list.size(), 100u);
  EXPECT_EQ(list[0]["nomor_retur_jual"], "RJ-101");
  EXPECT_EQ(list[99]["nomor_retur_jual"], "RJ-002");
  EXPECT_EQ(list[0]["total_retur"], 1.0);

  // With nothing to show, both lists answer with an empty array and success, not null or an error.
  // No sale was stored in this test, so the history is empty as well.
  db->exec("DELETE FROM retur_penjualan");
  EXPECT_EQ(call("GET", "/api/pos/retur/daftar", std::nullopt, "kasir").body, R"({"data":[],"success":true})");
  EXPECT_EQ(call("GET", "/api/pos/riwayat", std::nullopt, "kasir").body, R"({"data":[],"success":true})");
}

// ---- Dashboard -------------------------------------------------------------------------

TEST_F(ReturRoutes, DashboardWindowAndFigures) {
  // The database session's clock is UTC: the window opens at 00:00:00 thirty days back.
  db->exec(R"sql(
    INSERT INTO penjualan (nomor_nota, tanggal_waktu, id_jenis_harga, jenis_penjualan, metode_pembayaran, tipe_ppn,
                           id_pengguna, total_netto, status) VALUES
      ('N-EDGE', DATE_SUB(CURRENT_DATE(), INTERVAL 30 DAY), 'U', 'bebas', 'tunai', 'non_ppn', 'U', 100, 'selesai'),
      ('N-OUT', DATE_SUB(CURRENT_DATE(), INTERVAL 30 DAY) - INTERVAL 1 SECOND, 'U', 'bebas', 'tunai', 'non_ppn', 'U',
       1000, 'selesai'),
      ('N-T1', CURRENT_DATE() + INTERVAL 1 HOUR, 'U', 'bebas', 'tunai', 'non_ppn', 'U', 10.5, 'selesai'),
      ('N-T2', CURRENT_DATE() + INTERVAL 2 HOUR, 'U', 'bebas', 'tunai', 'non_ppn', 'U', 20, 'selesai'),
      ('N-T3', CURRENT_DATE() + INTERVAL 3 HOUR, 'U', 'bebas', 'tunai', 'non_ppn', 'U', 30, 'selesai'),
      ('N-BATAL', CURRENT_DATE() + INTERVAL 4 HOUR, 'U', 'bebas', 'tunai', 'non_ppn', 'U', 5000, 'batal'),
      ('N-FUT', CURRENT_DATE() + INTERVAL 2 DAY, 'U', 'bebas', 'tunai', 'non_ppn', 'U', 7, 'selesai');
    INSERT INTO detail_penjualan (nomor_nota, id_obat, id_satuan, id_batch, jumlah, faktor_kali, jumlah_satuan_dasar,
                                  harga_satuan, subtotal) VALUES
      ('N-T1', 'OBT-A', 1, 1, 1, 10, 10, 100, 100), ('N-T1', 'OBT-A', 1, 2, 2, 10, 20, 100, 200),
      ('N-T2', 'OBT-B', 1, 3, 5, 1, 5, 10, 50), ('N-EDGE', 'OBT-B', 1, 3, 1, 1, 1, 10, 10),
      ('N-OUT', 'OBT-A', 1, 1, 100, 1, 100, 1, 100), ('N-BATAL', 'OBT-B', 1, 3, 100, 1, 100, 1, 100),
      ('N-T3', 'OBT-GONE', 1, 1, 99, 1, 99, 1, 99);
  )sql");
  // The expected dates are asked of the database, so they follow the same clock as the inserted
  // rows; the machine's local date could be a day off.
  const std::string hari = [&] {
    return q("SELECT DATE_FORMAT(DATE_SUB(CURRENT_DATE(), INTERVAL 30 DAY), '%Y-%m-%d')");
  }();
  const std::string today = q("SELECT DATE_FORMAT(CURRENT_DATE(), '%Y-%m-%d')");
  const std::string future = q("SELECT DATE_FORMAT(CURRENT_DATE() + INTERVAL 2 DAY, '%Y-%m-%d')");

  auto r = call("GET", "/api/dashboard/penjualan-harian", std::nullopt, "pemilik");
  ASSERT_EQ(r.status, 200) << r.body;
  // N-EDGE, exactly at the window's start, counts, and N-OUT one second earlier does not. Today
  // sums 10.5 + 20 + 30 = 60.5 without the cancelled 5000. The sale two days ahead is listed, so
  // the window has no upper end.
  EXPECT_EQ(r.body, fmt::format(R"({{"data":[{{"jumlah_transaksi":1,"tanggal":"{}","total_omset":100.0}},)"
                                R"({{"jumlah_transaksi":3,"tanggal":"{}","total_omset":60.5}},)"
                                R"({{"jumlah_transaksi":1,"tanggal":"{}","total_omset":7.0}}],"success":true}})",
                                hari, today, future));

  r = call("GET", "/api/dashboard/top-obat", std::nullopt, "apoteker");
  ASSERT_EQ(r.status, 200) << r.body;
  // Quantities are in base units: OBT-A sold 10 + 20 = 30, and its two lines on one sale count as
  // one transaction. OBT-B has 5 + 1 = 6 over two sales. The cancelled sale and the one before the
  // window add nothing, and OBT-GONE is absent despite 99 units because it has no drug row.
  EXPECT_EQ(r.body, R"({"data":[{"id_obat":"OBT-A","jumlah_transaksi":1,"nama_obat":"Obat A","total_omset":300.0,)"
                    R"("total_terjual":30.0},{"id_obat":"OBT-B","jumlah_transaksi":2,"nama_obat":"Obat B",)"
                    R"("total_omset":60.0,"total_terjual":6.0}],"success":true})");

  for (const char* path : {"/api/dashboard/penjualan-harian", "/api/dashboard/top-obat"}) {
    EXPECT_EQ(call("GET", path).status, 401) << path;
    // Known roles without the right get 403 with a text that depends on the role, unlike the 401
    // for a missing token. The owner and the pharmacist were let in above.
    for (const char* role : {"kasir", "gudang"}) {
      r = call("GET", path, std::nullopt, role);
      EXPECT_EQ(r.status, 403) << path;
      EXPECT_EQ(r.body, gate(role));
    }
  }
}

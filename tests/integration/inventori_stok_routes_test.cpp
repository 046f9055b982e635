// Stock movements through their routes: batch status changes, stock-taking, the stock
// lists, and races between them. The stock invariant is checked after every scenario.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>
#include <string>
#include <vector>

#include "support/local_date.hpp"
#include "support/stok_invariant.hpp"
#include "support_app/route_test.hpp"

namespace zv = zenvaro;
using nlohmann::json;
using zenvaro::testing::HttpResponse;
using zenvaro::testing::stok_tidak_konsisten;

namespace {

// Gives the date as eight digits, the middle part of a stock-taking number: 1 May 2024 gives
// 20240501.
std::string hari_ini() { return zv::testing::local_date("%Y%m%d"); }

// Fixture with three kinds of helper: some insert rows directly in SQL, some send requests through
// call(), and some read single values back as text. Because values are compared as text, the
// decimals are part of the expectation: a quantity of sixty must read "60.0000".
class StokRoutes : public zv::testing::RouteTest {
 protected:
  // One user per role. The id is the role in capitals behind USR-, and the tests expect that id on
  // the card rows and stock-taking headers written by a request sent with that role.
  StokRoutes() {
    db->exec(
        "INSERT INTO pengguna (id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran) VALUES "
        "('USR-PEMILIK', 'P', 'p', '-', 'pemilik'), ('USR-APOTEKER', 'A', 'a', '-', 'apoteker'), "
        "('USR-GUDANG', 'G', 'g', '-', 'gudang'), ('USR-KASIR', 'K', 'k', '-', 'kasir')");
  }

  // The total is stored exactly as given and is not derived from batches. A caller must pass the
  // sum of the drug's "aktif" batches, or leave the total consistent by the end of the test.
  // Quantities are strings so that they reach SQL as exact decimals.
  void obat(const std::string& id, const std::string& stok, const std::string& minimal = "0", int aktif = 1) {
    db->exec("INSERT INTO obat (id_obat, nama_obat, satuan_dasar, stok_sekarang, stok_minimal, status_aktif) VALUES ('" +
             id + "', 'Nama " + id + "', 'tablet', " + stok + ", " + minimal + ", " + std::to_string(aktif) + ")");
  }
  // A batch expiring `hari` days after the database's today.
  void batch(int id, const std::string& id_obat, const std::string& sisa, const std::string& status = "aktif",
             const std::string& harga = "1000", int hari = 365) {
    // Quantity and cost go into the statement unquoted, so "NULL" as cost stores a null. A
    // negative `hari` gives a batch that has already expired. Margin and selling price are fixed
    // whatever the cost, and status_aktif stays 1 even when status_batch is not "aktif".
    db->exec("INSERT INTO batch_obat (id_batch, id_obat, nomor_batch, tanggal_kadaluarsa, sisa_stok, "
             "harga_beli_satuan_dasar, margin_persen, harga_jual_satuan_dasar, status_aktif, status_batch) VALUES (" +
             std::to_string(id) + ", '" + id_obat + "', 'NB-" + std::to_string(id) + "', CURDATE() + INTERVAL " +
             std::to_string(hari) + " DAY, " + sisa + ", " + harga + ", 25, 1250, 1, '" + status + "')");
  }
  std::string q(const std::string& sql) { return db->query_value(sql); }
  std::string stok(const std::string& id_obat) {
    return q("SELECT stok_sekarang FROM obat WHERE id_obat = '" + id_obat + "'");
  }
  std::string sisa(int id_batch) { return q("SELECT sisa_stok FROM batch_obat WHERE id_batch = " + std::to_string(id_batch)); }
  // The newest card row: jenis, masuk, keluar, saldo_akhir, nomor_referensi, keterangan, id_pengguna.
  std::string kartu_terakhir() {
    // Ordered by id rather than by time, since several rows can fall within the same second.
    // CONCAT_WS skips nulls, so a null column would shorten the text instead of showing as an
    // empty field. saldo_akhir is the drug's total, not what the batch has left.
    return q("SELECT CONCAT_WS('|', jenis_mutasi, masuk, keluar, saldo_akhir, nomor_referensi, keterangan, id_pengguna) "
             "FROM kartu_stok ORDER BY id_kartu DESC LIMIT 1");
  }
  std::string jumlah(const std::string& tabel) { return q("SELECT COUNT(*) FROM " + tabel); }

  // Passing std::nullopt as the role sends the request without a login, which the tests expect to
  // be answered with 401.
  HttpResponse ubah_status(int id_batch, const std::string& status, const std::string& alasan = "cek",
                           std::optional<std::string> role = "apoteker") {
    return call("PUT", "/api/inventori/batch/" + std::to_string(id_batch) + "/status",
                json{{"status_baru", status}, {"alasan", alasan}}.dump(), role);
  }
  HttpResponse opname(const json& items, std::optional<std::string> role = "gudang") {
    return call("POST", "/api/inventori/opname", json{{"items", items}, {"keterangan", "hitung"}}.dump(), role);
  }
  // stok_sistem is only what the client believes is in stock. The route takes its differences from
  // the stored quantity, so tests may send a stale or zero value here.
  static json baris(const std::string& id_obat, int id_batch, double sistem, double fisik) {
    return {{"id_obat", id_obat}, {"id_batch", id_batch}, {"stok_sistem", sistem}, {"stok_fisik", fisik}};
  }

  // Runs even when an ASSERT has ended the test early. An empty string means no mismatch was
  // found; a test that seeds deliberately inconsistent rows has to delete or correct them before
  // it ends.
  void TearDown() override { EXPECT_EQ(stok_tidak_konsisten(*db), ""); }
};

// Batch status changes ------------------------------------------------------------

TEST_F(StokRoutes, TransitionTable) {
  // The new status alone picks the card's type: dimusnahkan gives pemusnahan, retur_supplier gives
  // retur_beli, and aktif or karantina give penyesuaian. The quantities depend on whether the
  // batch enters or leaves "aktif": 40 in, 40 out, or zero when it does neither.
  struct Kasus {
    const char* lama;
    const char* baru;
    const char* total;
    const char* kartu;  // jenis|masuk|keluar|saldo
  };
  // Batch 2 holds 40 beside an "aktif" batch of 60.
  const Kasus kasus[] = {
      {"aktif", "aktif", "100.0000", "penyesuaian|0.0000|0.0000|100.0000"},
      {"aktif", "karantina", "60.0000", "penyesuaian|0.0000|40.0000|60.0000"},
      {"aktif", "dimusnahkan", "60.0000", "pemusnahan|0.0000|40.0000|60.0000"},
      {"aktif", "retur_supplier", "60.0000", "retur_beli|0.0000|40.0000|60.0000"},
      {"karantina", "aktif", "100.0000", "penyesuaian|40.0000|0.0000|100.0000"},
      {"karantina", "dimusnahkan", "60.0000", "pemusnahan|0.0000|0.0000|60.0000"},
      {"dimusnahkan", "aktif", "100.0000", "penyesuaian|40.0000|0.0000|100.0000"},
      {"retur_supplier", "karantina", "60.0000", "penyesuaian|0.0000|0.0000|60.0000"},
      {"dimusnahkan", "retur_supplier", "60.0000", "retur_beli|0.0000|0.0000|60.0000"},
  };
  for (const auto& k : kasus) {
    SCOPED_TRACE(std::string(k.lama) + " -> " + k.baru);
    // All cases share one test database, so each starts from empty tables; the count of one card
    // row further down depends on it.
    db->exec("DELETE FROM kartu_stok; DELETE FROM batch_obat; DELETE FROM obat");
    // Batch 2 counts towards the starting total only while it is "aktif": 60 + 40 = 100, otherwise
    // just the 60 of batch 1.
    obat("OB1", std::string(k.lama) == "aktif" ? "100" : "60");
    batch(1, "OB1", "60");
    batch(2, "OB1", "40", k.lama);
    // The reason is padded with blanks to show that it is stored as sent. The card text therefore
    // has three blanks after the colon, one from the format and two from the reason.
    auto r = ubah_status(2, k.baru, "  rusak  ");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body, envelope(std::string("Status batch 2 berhasil diubah menjadi '") + k.baru + "'", true));
    EXPECT_EQ(stok("OB1"), k.total);
    EXPECT_EQ(q("SELECT status_batch FROM batch_obat WHERE id_batch = 2"), k.baru);
    // A status change moves the drug's total but never the batch's own quantity. That is what lets
    // a batch return to "aktif" later with its 40 intact.
    EXPECT_EQ(sisa(2), "40.0000");
    EXPECT_EQ(kartu_terakhir(), std::string(k.kartu) + "|BATCH-2|Status batch diubah (" + k.lama + " -> " + k.baru +
                                    "):   rusak  |USR-APOTEKER");
    // Exactly one card row is written per change, even for aktif to aktif, where nothing moves.
    EXPECT_EQ(jumlah("kartu_stok"), "1");
    EXPECT_EQ(stok_tidak_konsisten(*db), "");
  }
}

TEST_F(StokRoutes, LeavingAktifFloorsTheTotalAtZero) {
  obat("OB1", "25");  // already below its batches: the floor keeps it from going negative
  batch(1, "OB1", "40");
  ASSERT_EQ(ubah_status(1, "retur_supplier").status, 200);
  EXPECT_EQ(stok("OB1"), "0.0000");
  // The card records the batch's full 40 as going out although the total could only fall by 25, so
  // with the floor in play the balance is not the previous total minus keluar.
  EXPECT_EQ(kartu_terakhir(), "retur_beli|0.0000|40.0000|0.0000|BATCH-1|Status batch diubah (aktif -> retur_supplier): cek|USR-APOTEKER");
}

TEST_F(StokRoutes, StatusRefusalsWriteNothing) {
  obat("OB1", "40");
  batch(1, "OB1", "40");
  struct Kasus {
    int id;
    std::string status, alasan, pesan;
  };
  // The first case has both a blank reason and an unknown status and gets the reason's message,
  // which fixes the order of the checks. Blank includes tabs, newlines and the ideographic space
  // U+3000. Statuses are matched exactly, so a capital letter or a trailing blank is refused.
  const Kasus kasus[] = {
      {1, "hilang", " \t\n\u3000", "Alasan perubahan status batch wajib diisi"},
      {1, "Aktif", "x", "Status batch tidak valid: Aktif"},
      {1, "karantina ", "x", "Status batch tidak valid: karantina "},
      {99, "karantina", "x", "Batch ID 99 tidak ditemukan"},
  };
  for (const auto& k : kasus) {
    auto r = ubah_status(k.id, k.status, k.alasan);
    EXPECT_EQ(r.status, 400) << k.pesan;
    EXPECT_EQ(r.body, envelope(k.pesan)) << k.pesan;
  }
  // These requests are valid apart from the role, so the refusal can only come from the access
  // check: a wrong role gives 403, no login gives 401.
  EXPECT_EQ(ubah_status(1, "karantina", "x", "kasir").body, gate("kasir"));
  EXPECT_EQ(ubah_status(1, "karantina", "x", "gudang").status, 403);
  EXPECT_EQ(ubah_status(1, "karantina", "x", std::nullopt).status, 401);
  // The login still carries an allowed role, but its user row is gone. The request passes the role
  // check and is refused with 400 when the user is looked up, before anything is written.
  db->exec("DELETE FROM pengguna WHERE id_pengguna = 'USR-PEMILIK'");
  auto r = ubah_status(1, "karantina", "x", "pemilik");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, envelope("Pengguna USR-PEMILIK tidak ditemukan"));
  EXPECT_EQ(q("SELECT status_batch FROM batch_obat"), "aktif");
  EXPECT_EQ(stok("OB1"), "40.0000");
  EXPECT_EQ(jumlah("kartu_stok"), "0");
}

TEST_F(StokRoutes, BatchOfAMissingDrugKeepsItsStatus) {
  // The table accepts a batch whose drug does not exist. The change needs the drug's total as
  // well, so it has to fail as a whole rather than leave the batch quarantined with no matching
  // stock movement.
  batch(1, "HILANG", "5");
  auto r = ubah_status(1, "karantina");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, envelope("Data obat HILANG tidak ditemukan"));
  EXPECT_EQ(q("SELECT status_batch FROM batch_obat"), "aktif");
}

// This route takes the batch id in the body, admits a kasir and needs no reason, for which the
// card shows "-". Its effect on total and card is the same as the longer route's: 100 - 40 = 60.
TEST_F(StokRoutes, ShortStatusRouteMovesStockToo) {
  obat("OB1", "100");
  batch(1, "OB1", "60");
  batch(2, "OB1", "40");
  auto r = call("POST", "/api/inventori/batch/status", R"({"id_batch":2,"status_baru":"dimusnahkan"})", "kasir");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, envelope("Status batch berhasil diubah menjadi 'dimusnahkan'", true));
  EXPECT_EQ(stok("OB1"), "60.0000");
  EXPECT_EQ(kartu_terakhir(), "pemusnahan|0.0000|40.0000|60.0000|BATCH-2|Status batch diubah (aktif -> dimusnahkan): -|USR-KASIR");

  // An unknown batch gets the same success message here, unlike the 400 of the longer route. The
  // card count at the end shows that it wrote nothing.
  r = call("POST", "/api/inventori/batch/status", R"({"id_batch":77,"status_baru":"aktif"})", "kasir");
  EXPECT_EQ(r.body, envelope("Status batch berhasil diubah menjadi 'aktif'", true));
  r = call("POST", "/api/inventori/batch/status", R"({"id_batch":2,"status_baru":"rusak"})", "kasir");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, envelope("Status batch tidak valid"));
  EXPECT_EQ(call("POST", "/api/inventori/batch/status", R"({"id_batch":2,"status_baru":"aktif"})").status, 401);
  // Sent without a login, like the request before it, yet answered 422 instead of 401: the body's
  // types are checked before the login, and an id given as a string fails there.
  EXPECT_EQ(call("POST", "/api/inventori/batch/status", R"({"id_batch":"2","status_baru":"aktif"})").status, 422);
  EXPECT_EQ(jumlah("kartu_stok"), "1");
}

// Stock-taking ---------------------------------------------------------------------

TEST_F(StokRoutes, ShortageAndSurplusPostTheirEntries) {
  obat("OB1", "10");
  obat("OB2", "5");
  batch(1, "OB1", "10", "aktif", "1500");
  batch(2, "OB2", "5", "aktif", "1000");

  auto r = opname(json::array({baris("OB1", 1, 10, 8)}));
  ASSERT_EQ(r.status, 200) << r.body;
  // The sequence starts at 0001 because the table holds no stock-taking for today yet; the second
  // posting in this test gets 0002.
  const std::string nomor1 = "SOP-" + hari_ini() + "-0001";
  EXPECT_EQ(r.body, json({{"nomor_opname", nomor1},
                          {"pesan", "Stok opname fisik berhasil diposting, persediaan terupdate, dan selisih telah masuk jurnal"},
                          {"success", true}})
                        .dump());
  EXPECT_EQ(sisa(1), "8.0000");
  EXPECT_EQ(stok("OB1"), "8.0000");
  EXPECT_EQ(kartu_terakhir(), "stok_opname|0.0000|2.0000|8.0000|" + nomor1 + "|Penyesuaian Fisik Stok Opname (" + nomor1 +
                                  ")|USR-GUDANG");
  // The value is the difference times the batch's own cost: 8 - 10 = -2, times 1500 is -3000. The
  // cost is copied onto the line.
  EXPECT_EQ(q("SELECT CONCAT_WS('|', stok_sistem, stok_fisik, selisih, harga_beli_satuan_dasar, selisih_nominal) "
              "FROM detail_stok_opname"),
            "10.0000|8.0000|-2.0000|1500.00|-3000.0000");
  EXPECT_EQ(q("SELECT CONCAT_WS('|', total_selisih_nominal, keterangan, status, id_pengguna) FROM stok_opname"),
            "-3000.0000|hitung|disetujui|USR-GUDANG");
  // Sorting by debit puts the debit line first. A shortage debits 520010 and credits 114010; the
  // surplus below debits 114010 and credits 420020. Amounts are positive on both sides, the sign
  // only choosing the accounts.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(CONCAT(kode_akun, ':', debet, ':', kredit) ORDER BY debet DESC) FROM detail_jurnal"),
            "520010:3000.00:0.00,114010:0.00:3000.00");
  EXPECT_EQ(q("SELECT CONCAT_WS('|', nomor_bukti, keterangan) FROM jurnal"),
            nomor1 + "|PENYESUAIAN STOK OPNAME FISIK " + nomor1);

  r = opname(json::array({baris("OB2", 2, 5, 9)}));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(json::parse(r.body)["nomor_opname"], "SOP-" + hari_ini() + "-0002");
  // The first 33 characters end just after the balance, which leaves out the number and the text
  // behind it.
  EXPECT_EQ(kartu_terakhir().substr(0, 33), "stok_opname|4.0000|0.0000|9.0000|");
  // The journal now holds two entries, so the query narrows to the newest; it relies on a later
  // entry having the higher number.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(CONCAT(kode_akun, ':', debet, ':', kredit) ORDER BY debet DESC) FROM detail_jurnal "
              "WHERE nomor_jurnal = (SELECT MAX(nomor_jurnal) FROM jurnal)"),
            "114010:4000.00:0.00,420020:0.00:4000.00");
}

TEST_F(StokRoutes, JournalOnlyBeyondOneCent) {
  struct Kasus {
    double fisik;
    const char* harga;
    bool jurnal;
  };
  // Each batch holds 10: the count's difference times the cost, to the cent (1.1 at 0.01
  // is worth 0.011, stored as 0.01).
  const Kasus kasus[] = {{11, "0.01", false}, {9, "0.01", false}, {11.1, "0.01", false},
                         {12, "0.01", true},  {10, "1000", false}};
  int id = 0;
  for (const auto& k : kasus) {
    ++id;
    SCOPED_TRACE(id);
    const std::string o = "OB" + std::to_string(id);
    obat(o, "10");
    batch(id, o, "10", "aktif", k.harga);
    // Entries from earlier cases stay in the table, so each case compares the count before and
    // after instead of expecting a fixed number.
    const auto sebelum = jumlah("jurnal");
    ASSERT_EQ(opname(json::array({baris(o, id, 10, k.fisik)})).status, 200);
    EXPECT_EQ(std::stoi(jumlah("jurnal")) - std::stoi(sebelum), k.jurnal ? 1 : 0);
  }
  // +4000 and -4000 cancel: both lines recorded, no entry.
  obat("OB9", "20");
  batch(9, "OB9", "10", "aktif", "1000");
  batch(10, "OB9", "10", "aktif", "1000");
  const auto sebelum = jumlah("jurnal");
  // The decision to post looks at the net value of the whole stock-taking, not at single lines: 4
  // * 1000 - 4 * 1000 = 0. The drug's total also ends where it began.
  ASSERT_EQ(opname(json::array({baris("OB9", 9, 10, 14), baris("OB9", 10, 10, 6)})).status, 200);
  EXPECT_EQ(jumlah("jurnal"), sebelum);
  EXPECT_EQ(stok("OB9"), "20.0000");
  EXPECT_EQ(q("SELECT total_selisih_nominal FROM stok_opname ORDER BY nomor_opname DESC LIMIT 1"), "0.0000");
}

TEST_F(StokRoutes, CountsAgainstTheStoredQuantity) {
  // 22 is 12 + 10; the 7 in quarantine are outside the total.
  obat("OB1", "22");
  batch(1, "OB1", "12");
  batch(2, "OB1", "10");
  batch(3, "OB1", "7", "karantina");
  // A stale stok_sistem, the same batch twice, a quarantined batch.
  auto r = opname(json::array({baris("OB1", 1, 10, 8), baris("OB1", 2, 10, 9), baris("OB1", 2, 10, 6),
                               baris("OB1", 3, 7, 3)}));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(sisa(1), "8.0000");
  EXPECT_EQ(sisa(2), "6.0000");
  EXPECT_EQ(sisa(3), "3.0000");
  EXPECT_EQ(stok("OB1"), "14.0000");
  // Line one is measured from the stored 12, not the 10 that was sent, giving -4. The second line
  // for batch 2 starts from the 9 the line before it left, giving -3 rather than -4, so repeated
  // lines do not count a loss twice.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(CONCAT(id_batch, ':', stok_sistem, '>', stok_fisik, '=', selisih) "
              "ORDER BY id_detail_opname) FROM detail_stok_opname"),
            "1:12.0000>8.0000=-4.0000,2:10.0000>9.0000=-1.0000,2:9.0000>6.0000=-3.0000,3:7.0000>3.0000=-4.0000");
  // The balance runs 22, 18, 17, 14. The last row shows 4 leaving the quarantined batch with the
  // balance still at 14, because that stock was not part of the total.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(CONCAT(masuk, '/', keluar, '/', saldo_akhir) ORDER BY id_kartu) FROM kartu_stok"),
            "0.0000/4.0000/18.0000,0.0000/1.0000/17.0000,0.0000/3.0000/14.0000,0.0000/4.0000/14.0000");
  // (12-8 + 10-6 + 7-3) * 1000
  EXPECT_EQ(q("SELECT total_selisih_nominal FROM stok_opname"), "-12000.0000");
}

TEST_F(StokRoutes, StockTakingRefusalsWriteNothing) {
  obat("OB1", "10");
  obat("OB2", "5");
  batch(1, "OB1", "10");
  batch(2, "OB2", "5");
  struct Kasus {
    json items;
    std::string pesan;
  };
  // Where a list has a bad line, a good one comes before it, so a route that wrote lines before
  // checking them all would leave traces. Batch 2 exists but belongs to OB2; paired with OB1 it
  // gets the same answer as a batch that does not exist.
  const Kasus kasus[] = {
      {json::array(), "Daftar item stok opname tidak boleh kosong"},
      {json::array({baris("OB1", 1, 10, 9), baris("OB2", 2, 5, -0.5)}),
       "Stok fisik obat OB2 tidak boleh bernilai negatif (-0.5)"},
      {json::array({baris("OB1", 1, 10, 9), baris("OB2", 2, 5, -5)}), "Stok fisik obat OB2 tidak boleh bernilai negatif (-5)"},
      {json::array({baris("OB1", 1, 10, 9), baris("OB1", 2, 5, 4)}), "Batch ID 2 tidak ditemukan"},
      {json::array({baris("OB1", 1, 10, 9), baris("OB1", 404, 5, 4)}), "Batch ID 404 tidak ditemukan"},
  };
  for (const auto& k : kasus) {
    auto r = opname(k.items);
    EXPECT_EQ(r.status, 400) << k.pesan;
    EXPECT_EQ(r.body, envelope(k.pesan));
  }
  EXPECT_EQ(opname(json::array({baris("OB1", 1, 10, 9)}), "kasir").body, gate("kasir"));
  EXPECT_EQ(opname(json::array({baris("OB1", 1, 10, 9)}), std::nullopt).status, 401);
  // stok_sistem is missing here. Although the stored quantity decides the difference, the field is
  // still required, and its absence gives 422 rather than 400.
  EXPECT_EQ(call("POST", "/api/inventori/opname", R"({"items":[{"id_obat":"OB1","id_batch":1,"stok_fisik":1}]})",
                 "gudang")
                .status,
            422);

  // A refused journal entry undoes the whole stock-taking.
  db->exec("CREATE TRIGGER tolak_jurnal BEFORE INSERT ON jurnal FOR EACH ROW "
           "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'jurnal ditolak'");
  // Counting 2 instead of 10 is worth -8000, well over the limit, so an entry must be attempted
  // and the trigger fires. Batch, total, cards, lines and header all have to be rolled back with
  // it.
  auto r = opname(json::array({baris("OB1", 1, 10, 2)}));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, envelope("jurnal ditolak"));

  EXPECT_EQ(sisa(1), "10.0000");
  EXPECT_EQ(stok("OB1"), "10.0000");
  EXPECT_EQ(jumlah("kartu_stok"), "0");
  EXPECT_EQ(jumlah("detail_stok_opname"), "0");
  EXPECT_EQ(jumlah("stok_opname"), "0");
}

TEST_F(StokRoutes, NumbersGoPastFourDigits) {
  obat("OB1", "10");
  batch(1, "OB1", "10");
  // Seeding the last four-digit number avoids thousands of postings. The padding to four digits is
  // a minimum width, so the next number is 10000 and does not wrap or get cut.
  db->exec("INSERT INTO stok_opname (nomor_opname, tanggal_waktu, id_pengguna) VALUES ('SOP-" + hari_ini() +
           "-9999', NOW(), 'X')");
  auto r = opname(json::array({baris("OB1", 1, 10, 10)}));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(json::parse(r.body)["nomor_opname"], "SOP-" + hari_ini() + "-10000");
  // A count equal to the stock still gets its card row, with zero in and zero out.
  EXPECT_EQ(kartu_terakhir().substr(0, 34), "stok_opname|0.0000|0.0000|10.0000|");
}

// A count is taken to four decimals and valued to the cent: one quantity for the line,
// the batch, the total and the card; the entry from the rounded values, both lines of it
// in the journal list.
TEST_F(StokRoutes, FourDecimalCountsAndCentValues) {
  obat("OB1", "15");
  batch(1, "OB1", "10", "aktif", "1000");
  batch(2, "OB1", "5", "aktif", "0.5");
  // +0.004 at 1000 is worth 4.00; 4.123456 counts 4.1235, -0.8765 at 0.5 is -0.43825: -0.44.
  auto r = opname(json::array({baris("OB1", 1, 10, 10.004), baris("OB1", 2, 5, 4.123456)}));
  ASSERT_EQ(r.status, 200) << r.body;
  const std::string nomor = json::parse(r.body)["nomor_opname"];
  EXPECT_EQ(q("SELECT GROUP_CONCAT(CONCAT_WS('|', stok_sistem, stok_fisik, selisih, harga_beli_satuan_dasar, "
              "selisih_nominal) ORDER BY id_detail_opname SEPARATOR ' / ') FROM detail_stok_opname"),
            "10.0000|10.0040|0.0040|1000.00|4.0000 / 5.0000|4.1235|-0.8765|0.50|-0.4400");
  EXPECT_EQ(sisa(1), "10.0040");
  EXPECT_EQ(sisa(2), "4.1235");
  EXPECT_EQ(stok("OB1"), "14.1275");
  // The running total uses the rounded quantities: 15 + 0.0040 = 15.0040, then - 0.8765 = 14.1275,
  // which is also the sum of the two batches.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(CONCAT_WS('/', masuk, keluar, saldo_akhir) ORDER BY id_kartu) FROM kartu_stok"),
            "0.0040/0.0000/15.0040,0.0000/0.8765/14.1275");
  // The total adds the values already rounded to the cent: 4.00 - 0.44 = 3.56. Adding first and
  // rounding afterwards would start from 3.56175.
  EXPECT_EQ(q("SELECT total_selisih_nominal FROM stok_opname"), "3.5600");

  // A shortage beside it; both entries whole in the journal list, with their accounts' names.
  ASSERT_EQ(opname(json::array({baris("OB1", 1, 0, 9.0040)})).status, 200);
  auto list = call("GET", "/api/keuangan/jurnal", std::nullopt, "pemilik");
  ASSERT_EQ(list.status, 200) << list.body;
  std::string baris_jurnal;
  const auto daftar = json::parse(list.body);
  for (const auto& l : daftar["data"])
    if (l["nomor_bukti"].get<std::string>().starts_with("SOP-"))
      baris_jurnal += l["kode_akun"].get<std::string>() + " " + l["nama_akun"].get<std::string>() + " " +
                      l["debet"].dump() + "/" + l["kredit"].dump() + "; ";
  // The newer entry comes first, and within each entry the debit line comes before the credit
  // line.
  EXPECT_EQ(baris_jurnal,
            "520010 Beban Selisih Stok Opname 1000.0/0.0; 114010 Persediaan Obat 0.0/1000.0; "
            "114010 Persediaan Obat 3.56/0.0; 420020 Pendapatan Selisih Stok Opname 0.0/3.56; ");
  EXPECT_EQ(q("SELECT COUNT(*) FROM jurnal j WHERE j.nomor_bukti = '" + nomor + "'"), "1");
}

// A drug code that the database matches (letter case, trailing blanks) reads and writes
// the drug as stored.
TEST_F(StokRoutes, DrugKeysMatchedAsStored) {
  obat("OB1", "10");
  batch(1, "OB1", "10", "aktif", "1000");
  // The first pass lowers the batch from 10 to 9. The other two count the same 9 and change
  // nothing, but each still writes a line and a card row, hence the three rows expected from the
  // card list below.
  for (const char* id : {"ob1", "Ob1 ", "OB1  "}) {
    SCOPED_TRACE(id);
    auto r = opname(json::array({baris(id, 1, 10, 9)}));
    ASSERT_EQ(r.status, 200) << r.body;
  }
  EXPECT_EQ(sisa(1), "9.0000");
  // The cast to binary makes DISTINCT compare bytes. Under the column's own comparison "ob1" and
  // "OB1" would collapse into one value and hide a wrongly stored key; the brackets make trailing
  // blanks visible.
  for (const char* t : {"detail_stok_opname", "kartu_stok"})
    EXPECT_EQ(q(std::string("SELECT GROUP_CONCAT(DISTINCT CONCAT('[', CAST(id_obat AS BINARY), ']')) FROM ") + t), "[OB1]") << t;
  // A leading blank is part of the key: no drug has it, so the batch is not one of its.
  EXPECT_EQ(opname(json::array({baris(" OB1", 1, 10, 9)})).body, envelope("Batch ID 1 tidak ditemukan"));

  for (const char* path : {"/api/inventori/kartu-stok/ob1", "/api/inventori/kartu-stok/OB1%20"}) {
    auto r = call("GET", path);
    ASSERT_EQ(r.status, 200) << path;
    const auto data = json::parse(r.body)["data"];
    ASSERT_EQ(data.size(), 3u) << path;
    EXPECT_EQ(data[0]["id_obat"], "OB1") << path;
  }
  for (const char* path : {"/api/inventori/batch-detail/ob1/1", "/api/inventori/batch-detail/oB1%20/1"}) {
    auto r = call("GET", path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(json::parse(r.body)["data"]["id_batch"], 1) << path;
  }
  EXPECT_EQ(call("GET", "/api/inventori/batch-detail/%20OB1/1").status, 404);
}

// Lists ----------------------------------------------------------------------------

TEST_F(StokRoutes, StockCardNewestHundred) {
  obat("OB1", "0");
  obat("OB2", "0");
  batch(1, "OB1", "0");
  std::string values;
  // All rows share one timestamp, so only the id can order them. In an empty table the ids match
  // seq, which is what the checks on id_kartu rely on.
  for (int seq = 1; seq <= 166; ++seq) {
    // Every tenth row is another drug's; every third names no batch; the last has no text.
    const std::string n = std::to_string(seq);
    values += std::string(seq > 1 ? ", " : "") + "('" + (seq % 10 == 0 ? "OB2" : "OB1") + "', " +
              (seq % 3 == 0 ? "77" : "1") + ", '2024-05-01 14:03:59', 'penerimaan', 'R" + n + "', " + n + ", 0, " + n +
              ", " + (seq == 166 ? "NULL" : "'k'") + ", 'U')";
  }
  db->exec("INSERT INTO kartu_stok (id_obat, id_batch, tanggal_waktu, jenis_mutasi, nomor_referensi, masuk, keluar, "
           "saldo_akhir, keterangan, id_pengguna) VALUES " + values);
  auto r = call("GET", "/api/inventori/kartu-stok/OB1");
  ASSERT_EQ(r.status, 200);
  const auto data = json::parse(r.body)["data"];
  ASSERT_EQ(data.size(), 100u);  // 150 of OB1's rows
  // The time is cut to minutes and a missing text is sent as null. Row 166 is the newest of OB1
  // because 166 is not a multiple of ten.
  EXPECT_EQ(data[0].dump(),
            R"({"id_kartu":166,"id_obat":"OB1","id_pengguna":"U","jenis_mutasi":"penerimaan","keluar":0.0,"keterangan":null,)"
            R"("masuk":166.0,"nama_obat":"Nama OB1","nomor_batch":"NB-1","nomor_referensi":"R166","saldo_akhir":166.0,)"
            R"("tanggal_waktu":"2024-05-01 14:03"})");
  EXPECT_EQ(data[1]["id_kartu"], 165);
  // 165 is a multiple of three, so it names batch 77, which does not exist. The row is still
  // listed, with a null batch number.
  EXPECT_EQ(data[1]["nomor_batch"], nullptr);
  EXPECT_EQ(data[1]["keterangan"], "k");
  // From 166 down to 56 there are 111 ids; the eleven tens from 60 to 160 belong to OB2, which
  // leaves exactly 100.
  EXPECT_EQ(data[99]["id_kartu"], 56);  // 166 down to 56, without the tens
  EXPECT_EQ(call("GET", "/api/inventori/kartu-stok/TIDAK-ADA").body, R"({"data":[],"success":true})");
  db->exec("DELETE FROM kartu_stok");  // rows without their movements: outside the invariant
}

TEST_F(StokRoutes, LowStockList) {
  // A sits exactly at its minimum and is listed, B is one above and is not. C is short but
  // inactive, so it stays out. D counts as low with both values at zero. The result runs from the
  // lowest stock, -2, up to 10.
  obat("A", "10", "10");
  obat("B", "11", "10");
  obat("C", "0", "5", 0);
  obat("D", "0", "0");
  obat("E", "-2", "1");
  auto r = call("GET", "/api/inventori/stok-menipis");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"data":[)"
                    R"({"id_obat":"E","nama_obat":"Nama E","satuan_dasar":"tablet","stok_minimal":1.0,"stok_sekarang":-2.0},)"
                    R"({"id_obat":"D","nama_obat":"Nama D","satuan_dasar":"tablet","stok_minimal":0.0,"stok_sekarang":0.0},)"
                    R"({"id_obat":"A","nama_obat":"Nama A","satuan_dasar":"tablet","stok_minimal":10.0,"stok_sekarang":10.0})"
                    R"(],"success":true})");
  db->exec("DELETE FROM obat");  // stock without batches: outside the invariant
}

TEST_F(StokRoutes, ExpiringBatches) {
  obat("OB1", "0");
  db->exec("UPDATE obat SET status_aktif = 0");
  // Batches 1 and 2 lie on either side of the default limit of 90 days. Batch 4 is left out for
  // its status and batch 5 for being empty, although both have expired. The drug is inactive,
  // which does not hide its batches.
  batch(1, "OB1", "1", "aktif", "1000", 90);
  batch(2, "OB1", "1", "aktif", "1000", 91);
  batch(3, "OB1", "1", "aktif", "1000", -7);
  batch(4, "OB1", "1", "karantina", "1000", -8);
  batch(5, "OB1", "0", "aktif", "1000", -9);
  batch(6, "OB1", "2.5", "aktif", "1000", 0);
  // Turns the answer into "id:days left" pairs in the order received, so one string checks
  // selection, sorting and day count together.
  auto ids = [&](const std::string& query) {
    auto r = call("GET", "/api/inventori/batch-expired" + query);
    EXPECT_EQ(r.status, 200) << query << r.body;
    const auto data = json::parse(r.body)["data"];
    std::string out;
    for (const auto& b : data) out += std::to_string(b["id_batch"].get<int>()) + ":" +
                                                           std::to_string(b["sisa_hari"].get<int>()) + " ";
    return out;
  };
  EXPECT_EQ(ids(""), "3:-7 6:0 1:90 ");
  EXPECT_EQ(ids("?hari=91&lain=x"), "3:-7 6:0 1:90 2:91 ");
  EXPECT_EQ(ids("?hari=0"), "3:-7 6:0 ");
  // The limit is inclusive and has no lower end: everything expiring up to that day is listed, so
  // a negative limit keeps only batches expired at least that long ago.
  EXPECT_EQ(ids("?hari=-7"), "3:-7 ");
  // Both ends of the 32-bit range must be answered normally, even though the date they point to is
  // far outside the calendar. One step beyond, 2147483648, is refused as a bad number.
  EXPECT_EQ(ids("?hari=-2147483648"), "");
  EXPECT_EQ(call("GET", "/api/inventori/batch-expired?hari=2147483647").status, 200);
  for (const char* bad : {"?hari=abc", "?hari=", "?hari=2147483648", "?hari=1&hari=2", "?hari=1.5"})
    EXPECT_EQ(call("GET", std::string("/api/inventori/batch-expired") + bad).status, 400) << bad;

  auto r = call("GET", "/api/inventori/batch-expired?hari=0");
  const auto b = json::parse(r.body)["data"][1];
  EXPECT_EQ(b["sisa_stok"], 2.5);
  EXPECT_EQ(b["nama_obat"], "Nama OB1");
  EXPECT_EQ(b["tanggal_kadaluarsa"], q("SELECT DATE_FORMAT(CURDATE(), '%Y-%m-%d')"));
  // The drug was seeded with a total of 0 beside stocked batches. Setting it to their sum, 1 + 1 +
  // 1 + 0 + 2.5 = 5.5, satisfies the check in TearDown.
  db->exec("UPDATE obat SET stok_sekarang = (SELECT SUM(sisa_stok) FROM batch_obat WHERE status_batch = 'aktif')");
}

TEST_F(StokRoutes, QuarantineListAndBatchDetail) {
  obat("OB1", "0");
  obat("OB2", "0", "0", 0);
  batch(1, "OB1", "3.33", "karantina", "3.33", 30);
  batch(2, "OB1", "5", "karantina", "NULL", 10);
  batch(3, "OB2", "0", "dimusnahkan", "100", 5);
  batch(4, "OB1", "0", "aktif", "100", 1);
  batch(5, "OB1", "3", "retur_supplier", "0.1", 1);
  db->exec("UPDATE batch_obat SET nomor_faktur_penerimaan = 'F-1' WHERE id_batch = 1");
  db->exec("UPDATE batch_obat SET margin_persen = NULL, harga_jual_satuan_dasar = NULL WHERE id_batch = 2");

  EXPECT_EQ(call("GET", "/api/inventori/batch-karantina").status, 401);
  EXPECT_EQ(call("GET", "/api/inventori/batch-karantina", std::nullopt, "kasir").body, gate("kasir"));
  auto r = call("GET", "/api/inventori/batch-karantina", std::nullopt, "gudang");
  ASSERT_EQ(r.status, 200);
  const auto data = json::parse(r.body)["data"];
  // Only batch 4 is missing, being "aktif". Batch 3 is listed although it is empty and its drug is
  // inactive.
  ASSERT_EQ(data.size(), 4u);
  EXPECT_EQ(data[0]["id_batch"], 3);  // dimusnahkan, then karantina by expiry, then retur_supplier
  EXPECT_EQ(data[1]["id_batch"], 2);
  EXPECT_EQ(data[2]["id_batch"], 1);
  EXPECT_EQ(data[3]["id_batch"], 5);
  EXPECT_EQ(data[0]["nilai_hpp_total"].dump(), "0.0");
  // The list reports a missing cost as 0.0 and values the batch at zero, while the detail route
  // further down returns null for the same batch.
  EXPECT_EQ(data[1]["harga_beli_satuan_dasar"].dump(), "0.0");
  EXPECT_EQ(data[1]["nilai_hpp_total"].dump(), "0.0");
  EXPECT_EQ(data[1]["nomor_faktur_penerimaan"], nullptr);
  // Multiplied exactly, then converted once.
  EXPECT_EQ(data[2]["nilai_hpp_total"].get<double>(), 11.0889);
  // 3 * 0.1 in doubles is slightly more than 0.3, as the next check confirms, so an exact match
  // here rules out a floating-point multiplication.
  EXPECT_EQ(data[3]["nilai_hpp_total"].get<double>(), 0.3);
  EXPECT_NE(3 * 0.1, 0.3);
  EXPECT_EQ(data[2]["nomor_faktur_penerimaan"], "F-1");
  EXPECT_EQ(data[2]["tanggal_kadaluarsa"], q("SELECT DATE_FORMAT(CURDATE() + INTERVAL 30 DAY, '%Y-%m-%d')"));

  r = call("GET", "/api/inventori/batch-detail/OB1/2");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"data":{"harga_beli_satuan_dasar":null,"harga_jual_satuan_dasar":null,"id_batch":2,)"
                    R"("margin_persen":null,"nomor_batch":"NB-2","sisa_stok":5.0,"status_batch":"karantina",)"
                    R"("tanggal_kadaluarsa":")" +
                        q("SELECT DATE_FORMAT(CURDATE() + INTERVAL 10 DAY, '%Y-%m-%d')") + R"("},"success":true})");
  // A batch of another drug, an unknown id and a negative id all read as "not found". Text that is
  // no 32-bit integer is a malformed request instead and gets 400 below.
  for (const char* path : {"/api/inventori/batch-detail/OB2/2", "/api/inventori/batch-detail/OB1/99",
                           "/api/inventori/batch-detail/OB1/-1"}) {
    r = call("GET", path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.body, envelope("Batch obat tidak ditemukan"));
  }
  EXPECT_EQ(call("GET", "/api/inventori/batch-detail/OB1/abc").status, 400);
  EXPECT_EQ(call("GET", "/api/inventori/batch-detail/OB1/2147483648").status, 400);
}

// Races ------------------------------------------------------------------------------

class StokRace : public StokRoutes {
 protected:
  // Four drugs of two batches each: batch 2k-1 and 2k of drug OBk, 50 each.
  void empat_obat() {
    // The total of 100 is the sum of both batches, so the races start from a consistent state.
    for (int k = 1; k <= 4; ++k) {
      const std::string o = "OB" + std::to_string(k);
      obat(o, "100");
      batch(2 * k - 1, o, "50");
      batch(2 * k, o, "50");
    }
  }
};

TEST_F(StokRace, TwoStockTakingsOfOneBatch) {
  empat_obat();
  for (int round = 0; round < 5; ++round) {
    // Same batches in opposite line order, so only the lock order keeps them apart.
    json a = json::array(), b = json::array();
    // The two counts always differ by 10 and move with the round, so each round changes the stock
    // whichever request wins. If the route locked rows in line order, each request could hold a
    // batch the other waits for and one would fail with a deadlock.
    for (int k = 1; k <= 4; ++k) a.push_back(baris("OB" + std::to_string(k), 2 * k - 1, 50, 40 + round));
    for (int k = 4; k >= 1; --k) b.push_back(baris("OB" + std::to_string(k), 2 * k - 1, 50, 30 + round));
    auto fa = std::async(std::launch::async, [&] { return opname(a); });
    auto fb = std::async(std::launch::async, [&] { return opname(b); });
    // Both results are collected before any assertion, so neither request is still running when
    // the test moves on or returns.
    auto ra = fa.get(), rb = fb.get();
    ASSERT_EQ(ra.status, 200) << ra.body;
    ASSERT_EQ(rb.status, 200) << rb.body;
    // Both requests ask for the next number at the same moment; a number read without protection
    // could be handed out twice.
    EXPECT_NE(json::parse(ra.body)["nomor_opname"], json::parse(rb.body)["nomor_opname"]);
    ASSERT_EQ(stok_tidak_konsisten(*db), "");
  }
  // Each line's difference is taken against what the other left: the card rows of a batch
  // chain from one count to the next.
  EXPECT_EQ(q("SELECT COUNT(*) FROM detail_stok_opname d1 JOIN detail_stok_opname d2 ON d1.id_batch = d2.id_batch "
              "AND d2.id_detail_opname = (SELECT MIN(id_detail_opname) FROM detail_stok_opname d3 "
              "WHERE d3.id_batch = d1.id_batch AND d3.id_detail_opname > d1.id_detail_opname) "
              "WHERE d2.stok_sistem <> d1.stok_fisik"),
            "0");
}

TEST_F(StokRace, StockTakingBesideStatusChangesOfTheSameDrugs) {
  empat_obat();
  for (int round = 0; round < 5; ++round) {
    json items = json::array();
    // The stock-taking touches the odd batches and the status changes the even ones, so they meet
    // only at the drug's total. An update lost there would break the consistency check.
    for (int k = 1; k <= 4; ++k) items.push_back(baris("OB" + std::to_string(k), 2 * k - 1, 0, 45 + round));
    // Alternating the status makes every change move 50. After round 0 a drug's total is 45, after
    // round 1 it is 46 + 50 = 96.
    const char* status = round % 2 ? "aktif" : "karantina";
    // Declared after items and status, which the tasks use by reference. If an assertion returns
    // early, this vector is destroyed first, and futures from std::async wait for their task, so
    // nothing outlives its data. k is captured by value because the loop goes on changing it.
    std::vector<std::future<HttpResponse>> runs;
    runs.push_back(std::async(std::launch::async, [&] { return opname(items); }));
    for (int k = 4; k >= 1; --k)
      runs.push_back(std::async(std::launch::async, [&, k] { return ubah_status(2 * k, status); }));
    for (auto& f : runs) {
      auto r = f.get();
      ASSERT_EQ(r.status, 200) << r.body;
    }
    ASSERT_EQ(stok_tidak_konsisten(*db), "");
  }
}

TEST_F(StokRace, TwoQuarantinesOfOneBatchLowerItOnce) {
  obat("OB1", "100");
  batch(1, "OB1", "60");
  batch(2, "OB1", "40");
  auto fa = std::async(std::launch::async, [&] { return ubah_status(2, "karantina"); });
  auto fb = std::async(std::launch::async, [&] { return ubah_status(2, "karantina", "cek", "pemilik"); });
  EXPECT_EQ(fa.get().status, 200);
  EXPECT_EQ(fb.get().status, 200);
  // Whichever request comes second finds the batch already in quarantine and must move nothing. If
  // both had read "aktif", the total would have dropped twice, to 20.
  EXPECT_EQ(stok("OB1"), "60.0000");
  // Both requests leave a card, the first with 40 going out and the second with zero, whichever
  // user was faster.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(keluar ORDER BY id_kartu) FROM kartu_stok"), "40.0000,0.0000");
}

}  // namespace

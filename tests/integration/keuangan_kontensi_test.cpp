// Finance writes under contention: opening-balance saves beside sales, other postings and
// account writes, all at once. No answer may carry a database text, and every entry
// stays whole and balanced.
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <string>
#include <thread>
#include <vector>

#include "db/transaksi.hpp"
#include "service/jurnal_service.hpp"
#include "support/stok_invariant.hpp"
#include "support_app/uang_route_test.hpp"

namespace zv = zenvaro;
using nlohmann::json;
using zenvaro::testing::HttpResponse;

namespace {

using zenvaro::testing::teks_database;

// The starting chart (its payable 211010 included) plus equity; drug OBT-B with 1000 units in one
// batch; accounts HAPUS-0.. without history for the deletes, UBAH-0.. for the edits.
class KontensiKeuangan : public zv::testing::RouteTest {
 protected:
  // One count drives the deletes, the edits and the inserts of new accounts, and the expected row
  // counts at the end are taken from it too.
  static constexpr int kAkun = 8;

  KontensiKeuangan() {
    // The drug's stok_sekarang and its one batch both start at 1000, so stock total and batch
    // agree before the first sale. Unit 3 has factor 1, so selling one unit takes exactly 1 from
    // the batch.
    db->exec(R"sql(
      INSERT INTO akun_keuangan (kode_akun, nama_akun, kategori_akun, posisi_normal, is_header, status_aktif) VALUES
        ('310010', 'Modal Disetor', 'ekuitas', 'kredit', 0, 1);
      INSERT INTO obat (id_obat, nama_obat, satuan_dasar, stok_sekarang) VALUES ('OBT-B', 'Obat B', 'Tablet', 1000);
      INSERT INTO satuan_obat (id_satuan, id_obat, nama_satuan, faktor_kali) VALUES (3, 'OBT-B', 'Tablet', 1);
      INSERT INTO batch_obat (id_batch, id_obat, nomor_batch, tanggal_kadaluarsa, sisa_stok, harga_beli_satuan_dasar,
                              status_batch) VALUES (5, 'OBT-B', 'B-1', '2030-01-31', 1000, 50, 'aktif');
    )sql");
    for (int i = 0; i < kAkun; ++i)
      db->exec(fmt::format("INSERT INTO akun_keuangan (kode_akun, nama_akun, kategori_akun, posisi_normal) VALUES "
                           "('HAPUS-{0}', 'Hapus {0}', 'aset', 'debet'), ('UBAH-{0}', 'Ubah {0}', 'aset', 'debet')",
                           i));
  }

  std::string q(const std::string& sql) { return db->query_value(sql); }

  // Debits and credits agree for each n: with n = 3 the debit side is 1003 + 500 and the credit
  // side is 500 + 1003, both 1503. Since n moves two of the amounts, a year that mixed the
  // balances of one save with the entry of another would show.
  static std::string saldo_awal(int tahun, int n) {
    return json{{"tahun", tahun},
                {"items", json::array({json{{"kode_akun", "111010"}, {"saldo", 1000 + n}},
                                       json{{"kode_akun", "112010"}, {"saldo", 500}},
                                       json{{"kode_akun", "211010"}, {"saldo", 500}},
                                       json{{"kode_akun", "310010"}, {"saldo", 1000 + n}}})}}
        .dump();
  }
  // One tablet at 1000, paid exactly in cash with no discount, fee or tax. Every sale is the same,
  // so the stock left depends only on how many went through.
  static std::string penjualan() {
    return json{{"metode_pembayaran", "tunai"},
                {"nominal_tunai", 1000},
                {"nominal_non_tunai", 0},
                {"diskon_nominal", 0},
                {"biaya_resep_embalase", 0},
                {"ppn_nominal", 0},
                {"nominal_bayar", 1000},
                {"items", json::array({json{{"id_obat", "OBT-B"}, {"id_satuan", 3}, {"jumlah", 1}, {"harga_satuan", 1000}}})}}
        .dump();
  }
  // An entry as another operation posts it: its own transaction, its number drawn last.
  zv::service::Hasil<std::string> posting_lain(int n) {
    // The prefix LAIN- with n gives each posting its own proof number, so the test can count these
    // entries apart from those of sales and opening balances.
    const zv::model::JurnalBaru jurnal{.nomor_bukti = "LAIN-" + std::to_string(n),
                                       .keterangan = "Posting lain",
                                       .id_pengguna = "USR-UJI",
                                       .items = {{"111010", 2500, 0}, {"410010", 0, 2500}}};
    // posting_jurnal writes inside the transaction it is handed, so the entry and its lines share
    // the one transaction opened here. The Hasil comes back to the caller, which checks it after
    // the threads have ended.
    return zv::db::dalam_transaksi(db->pool(), [&](zv::db::Transaction& tx) -> zv::service::Hasil<std::string> {
      return zv::service::posting_jurnal(tx, jurnal);
    });
  }

  // Entries whose debits and credits differ, and entries without a line.
  std::string entri_tidak_seimbang() {
    // The LEFT JOIN keeps an entry that has no lines. Its sums are NULL, and NULL <> NULL is not
    // true in SQL, so only the COUNT of id_detail, which skips NULL, can catch it.
    return q("SELECT COUNT(*) FROM (SELECT j.nomor_jurnal FROM jurnal j LEFT JOIN detail_jurnal d "
             "ON d.nomor_jurnal = j.nomor_jurnal GROUP BY j.nomor_jurnal "
             "HAVING COUNT(d.id_detail) = 0 OR SUM(d.debet) <> SUM(d.kredit)) AS t");
  }
  // The year's entry against its stored balances, as "lines|balances".
  std::string entri_tahun(int tahun) {
    const std::string t = std::to_string(tahun);
    // Adding debet and kredit gives a line's amount whichever side it stands on, as long as the
    // other side is 0. Both lists are ordered by account code, so equal content gives equal text.
    // CONCAT_WS leaves out a NULL part, so a year without entry lines or without stored balances
    // comes back without the bar.
    return q("SELECT CONCAT_WS('|', (SELECT GROUP_CONCAT(CONCAT(d.kode_akun, ':', d.debet + d.kredit) ORDER BY "
             "d.kode_akun) FROM detail_jurnal d JOIN jurnal j ON j.nomor_jurnal = d.nomor_jurnal WHERE j.nomor_bukti = "
             "'SALDO-AWAL-" + t + "'), (SELECT GROUP_CONCAT(CONCAT(kode_akun, ':', saldo_awal) ORDER BY kode_akun) "
             "FROM saldo_awal_akun WHERE tahun = " + t + "))");
  }
};

TEST_F(KontensiKeuangan, OpeningSavesBesideSalesPostingsAndAccountWrites) {
  // The 30 saves fall on two years, 15 on each, so saves of the same year compete with one another
  // as well as with the other writes.
  constexpr int kSimpan = 30;
  constexpr int kJual = 20;
  constexpr int kPosting = 20;
  // Each thread writes only the slot of its own index. The vectors have their full size before the
  // first thread starts and never grow, so no lock is needed.
  std::vector<HttpResponse> simpan(kSimpan), jual(kJual), tambah(kAkun), ubah(kAkun), hapus(kAkun);
  std::vector<zv::service::Hasil<std::string>> posting(kPosting);
  {
    // The jthreads join when this vector is destroyed at the end of the block. The results are
    // read only after that, when every request has been answered.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kSimpan; ++i)
      threads.emplace_back([&, i] {
        // Even i saves 2026 and odd i saves 2027, and i also varies the amounts, so no two saves
        // carry the same balances.
        simpan[i] = call("POST", "/api/keuangan/saldo-awal", saldo_awal(2026 + i % 2, i), "pemilik");
      });
    for (int i = 0; i < kJual; ++i)
      threads.emplace_back([&, i] { jual[i] = call("POST", "/api/pos/penjualan", penjualan(), "kasir"); });
    for (int i = 0; i < kPosting; ++i) threads.emplace_back([&, i] { posting[i] = posting_lain(i); });
    for (int i = 0; i < kAkun; ++i) {
      // The new accounts hang under 111010 and the edited ones move under 112010. The opening
      // saves write to both of these codes at the same time, so account writes and postings meet
      // on the same part of the chart.
      threads.emplace_back([&, i] {
        tambah[i] = call("POST", "/api/keuangan/akun",
                         json{{"kode_akun", "BARU-" + std::to_string(i)}, {"nama_akun", "Baru"},
                              {"kategori_akun", "aset"}, {"posisi_normal", "debet"}, {"parent_kode", "111010"}}
                             .dump(),
                         "pemilik");
      });
      threads.emplace_back([&, i] {
        ubah[i] = call("PUT", "/api/keuangan/akun/UBAH-" + std::to_string(i),
                       json{{"nama_akun", "Diubah"}, {"kategori_akun", "aset"}, {"posisi_normal", "debet"},
                            {"parent_kode", "112010"}}
                           .dump(),
                       "pemilik");
      });
      threads.emplace_back([&, i] { hapus[i] = call("DELETE", "/api/keuangan/akun/HAPUS-" + std::to_string(i), {}, "pemilik"); });
    }
  }

  // Contention is no excuse for a refusal here: each request is valid by itself, so anything but
  // 200 means that a conflict between the writers reached the caller.
  for (const auto* group : {&simpan, &jual, &tambah, &ubah, &hapus})
    for (const auto& r : *group) {
      EXPECT_EQ(r.status, 200) << r.body;
      EXPECT_FALSE(teks_database(r.body)) << r.body;
    }
  // The message is only evaluated when the check fails, so error() is not called on a posting that
  // succeeded.
  for (const auto& p : posting) EXPECT_TRUE(p) << p.error().pesan;

  EXPECT_EQ(entri_tidak_seimbang(), "0");
  // Exactly one entry per sale: a lost posting would lower the count, and a transaction repeated
  // after a partial write would raise it.
  EXPECT_EQ(q("SELECT COUNT(*) FROM jurnal WHERE nomor_bukti LIKE 'NOT-%'"), std::to_string(kJual));
  EXPECT_EQ(q("SELECT COUNT(*) FROM jurnal WHERE nomor_bukti LIKE 'LAIN-%'"), std::to_string(kPosting));
  for (int tahun : {2026, 2027}) {
    SCOPED_TRACE(tahun);
    // Fifteen saves went to each year and one entry remains, so a later save replaces the year's
    // entry instead of adding another.
    EXPECT_EQ(q("SELECT COUNT(*) FROM jurnal WHERE nomor_bukti = 'SALDO-AWAL-" + std::to_string(tahun) + "'"), "1");
    // One save's balances, posted whole: the entry holds what the table holds.
    const auto e = entri_tahun(tahun);
    const auto bar = e.find('|');
    // This has to stop the test: with no bar, npos + 1 wraps to 0, both substr calls return the
    // whole text, and the comparison below would pass without comparing anything.
    ASSERT_NE(bar, std::string::npos) << e;
    EXPECT_EQ(e.substr(0, bar), e.substr(bar + 1));
  }
  // A delete of an account without history removes the row; a mere deactivation would leave it in
  // this count.
  EXPECT_EQ(q("SELECT COUNT(*) FROM akun_keuangan WHERE kode_akun LIKE 'HAPUS-%'"), "0");
  EXPECT_EQ(q("SELECT COUNT(*) FROM akun_keuangan WHERE kode_akun LIKE 'BARU-%' AND parent_kode = '111010'"),
            std::to_string(kAkun));
  EXPECT_EQ(q("SELECT COUNT(*) FROM akun_keuangan WHERE nama_akun = 'Diubah' AND parent_kode = '112010'"),
            std::to_string(kAkun));
  EXPECT_EQ(zv::testing::stok_tidak_konsisten(*db), "");
  // Twenty sales of one tablet leave 1000 - 20 = 980, which the database returns with four
  // decimals as 980.0000.
  EXPECT_EQ(q("SELECT sisa_stok FROM batch_obat WHERE id_batch = 5"), std::to_string(1000 - kJual) + ".0000");
}

// Saves of two years at once, each year's entry replaced by its own saves only.
TEST_F(KontensiKeuangan, SavesOfTwoYearsAtOnceKeepOneEntryEach) {
  // The first round finds no entry for either year, while the later two replace what the round
  // before left. The term round * 8 + i runs from 0 to 23, so every save has its own amounts and a
  // leftover from an earlier round would differ.
  for (int round = 0; round < 3; ++round) {
    std::vector<HttpResponse> r(8);
    {
      std::vector<std::jthread> threads;
      for (int i = 0; i < 8; ++i)
        threads.emplace_back(
            [&, i] { r[i] = call("POST", "/api/keuangan/saldo-awal", saldo_awal(2030 + i % 2, round * 8 + i), "pemilik"); });
    }
    for (const auto& x : r) EXPECT_EQ(x.status, 200) << x.body;
    for (int tahun : {2030, 2031}) {
      EXPECT_EQ(q("SELECT COUNT(*) FROM jurnal WHERE nomor_bukti = 'SALDO-AWAL-" + std::to_string(tahun) + "'"), "1");
      const auto e = entri_tahun(tahun);
      EXPECT_EQ(e.substr(0, e.find('|')), e.substr(e.find('|') + 1)) << e;
    }
  }
  EXPECT_EQ(entri_tidak_seimbang(), "0");
}

}  // namespace

// The point of sale under contention: writers of different kinds on the same rows at
// once, several rounds each, and keys spelled otherwise than stored. No answer may carry
// a database text; afterwards the stock invariant, the journal's balance and the
// sessions' stored figures hold.
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/stok_invariant.hpp"
#include "support_app/route_test.hpp"

namespace zv = zenvaro;
using nlohmann::json;
using zenvaro::testing::HttpResponse;

namespace {

// Drug "OBA" (stored in capitals): unit 10 (x1), batch 10 with plenty of stock. Drug
// "OBB": unit 20 (x1), batch 20 with 40 left.
class PosKontensi : public zv::testing::RouteTest {
 protected:
  PosKontensi() {
    db->exec(R"sql(
      INSERT INTO pengguna (id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran) VALUES
        ('USR-KASIR', 'Kasir Pagi', 'kasirpagi', 'x', 'kasir');
      INSERT INTO obat (id_obat, nama_obat, satuan_dasar, stok_sekarang) VALUES
        ('OBA', 'Obat A', 'Tablet', 100000), ('OBB', 'Obat B', 'Tablet', 40);
      INSERT INTO satuan_obat (id_satuan, id_obat, nama_satuan, faktor_kali) VALUES
        (10, 'OBA', 'Tablet', 1), (20, 'OBB', 'Tablet', 1);
      INSERT INTO batch_obat (id_batch, id_obat, nomor_batch, tanggal_kadaluarsa, sisa_stok, harga_beli_satuan_dasar,
                              status_batch) VALUES
        (10, 'OBA', 'A-1', '2029-01-31', 100000, 600, 'aktif'), (20, 'OBB', 'B-1', '2029-01-31', 40, 300, 'aktif');
    )sql");
  }

  std::string q(const std::string& sql) { return db->query_value(sql); }

  static json baris(const std::string& obat, int satuan, double jumlah, double harga) {
    return json{{"id_obat", obat}, {"id_satuan", satuan}, {"jumlah", jumlah}, {"harga_satuan", harga}};
  }
  static json jual(json items, double tunai) {
    return json{{"metode_pembayaran", "tunai"}, {"nominal_tunai", tunai},       {"nominal_non_tunai", 0},
                {"diskon_nominal", 0},          {"biaya_resep_embalase", 0},    {"ppn_nominal", 0},
                {"nominal_bayar", tunai},       {"items", std::move(items)}};
  }
  HttpResponse post_jual(const json& body) { return call("POST", "/api/pos/penjualan", body.dump(), "kasir"); }
  std::string nota_baru(const json& body) {
    auto r = post_jual(body);
    EXPECT_EQ(r.status, 200) << r.body;
    return json::parse(r.body).value("nomor_nota", "");
  }
  static json retur(const std::string& nota, const std::string& obat, int batch, int jumlah) {
    return json{{"nomor_nota", nota},
                {"metode_pengembalian", "tunai"},
                {"alasan", "Rusak"},
                {"items", json::array({{{"id_obat", obat},
                                        {"id_satuan", 10},
                                        {"id_batch", batch},
                                        {"jumlah", jumlah},
                                        {"faktor_kali", 1},
                                        {"harga_satuan", 1}}})}};
  }
  HttpResponse post_retur(const json& body) { return call("POST", "/api/pos/retur", body.dump(), "kasir"); }

  // Entries whose debits and credits differ by a cent or more, summed in SQL.
  std::string tidak_seimbang() {
    return q("SELECT COUNT(*) FROM (SELECT nomor_jurnal FROM detail_jurnal GROUP BY nomor_jurnal "
             "HAVING SUM(debet) <> SUM(kredit)) t");
  }
  // Closed sessions whose stored takings miss a sale of theirs or count one that is not.
  std::string sesi_meleset() {
    return q("SELECT COUNT(*) FROM sesi_kasir s WHERE s.status = 'tutup' AND s.total_penjualan_tunai <> "
             "COALESCE((SELECT SUM(p.nominal_tunai - p.nominal_kembali) FROM penjualan p "
             "WHERE p.id_sesi = s.id_sesi AND p.status = 'selesai'), 0)");
  }
};

// Every answer is a success or one of `boleh` (a pattern over the whole body).
void hanya_jawaban_sendiri(const std::vector<HttpResponse>& hasil, const std::vector<std::regex>& boleh) {
  for (const auto& r : hasil) {
    if (r.status == 200) continue;
    bool dikenal = false;
    for (const auto& pola : boleh) dikenal = dikenal || std::regex_match(r.body, pola);
    EXPECT_TRUE(dikenal) << r.status << " " << r.body;
  }
}

std::regex pesan(const std::string& pola) {
  return std::regex(R"(\{"pesan":")" + pola + R"(","success":false\})");
}

const std::regex kMasihAktif = pesan(R"(Terminal KASIR-01 masih memiliki shift kasir aktif \(ID Sesi: \d+\))");
const std::regex kTidakAda = pesan("Tidak ada shift kasir aktif yang ditemukan pada terminal KASIR-01");

}  // namespace

TEST_F(PosKontensi, OpeningsAndClosesChurnOnOneTerminal) {
  for (int putaran = 0; putaran < 3; ++putaran) {
    constexpr int kKasir = 8, kUlang = 6;
    const int sebelumnya = std::stoi(q("SELECT COUNT(*) FROM sesi_kasir"));
    std::mutex m;
    std::vector<HttpResponse> hasil;
    {
      std::vector<std::jthread> threads;
      for (int i = 0; i < kKasir; ++i)
        threads.emplace_back([&] {
          for (int k = 0; k < kUlang; ++k) {
            auto buka = call("POST", "/api/pos/shift/buka", R"({"saldo_awal":100})", "kasir");
            auto tutup = call("POST", "/api/pos/shift/tutup", R"({"saldo_aktual":100})", "apoteker");
            std::lock_guard lock(m);
            hasil.push_back(std::move(buka));
            hasil.push_back(std::move(tutup));
          }
        });
    }
    hanya_jawaban_sendiri(hasil, {kMasihAktif, kTidakAda});
    int dibuka = 0, ditutup = 0;
    for (std::size_t i = 0; i < hasil.size(); ++i)
      if (hasil[i].status == 200) {
        ++(i % 2 ? ditutup : dibuka);
      }
    const int terbuka = std::stoi(q("SELECT COUNT(*) FROM sesi_kasir WHERE status = 'buka'"));
    EXPECT_LE(terbuka, 1);
    EXPECT_EQ(std::to_string(sebelumnya + dibuka), q("SELECT COUNT(*) FROM sesi_kasir"));
    EXPECT_EQ(ditutup, dibuka - terbuka);
    EXPECT_EQ(q("SELECT COUNT(*) FROM jurnal"), "0");  // every close counted its float exactly
    if (terbuka) {
      ASSERT_EQ(call("POST", "/api/pos/shift/tutup", R"({"saldo_aktual":100})", "kasir").status, 200);
    }
  }
}

TEST_F(PosKontensi, OpeningAndCloseWhileASessionlessSaleWaitsToBeAttached) {
  for (int putaran = 0; putaran < 12; ++putaran) {
    // A sale of the cashier without a session, then an opening, a close and another sale
    // at once.
    nota_baru(jual(json::array({baris("OBA", 10, 1, 1000)}), 1000));
    std::vector<HttpResponse> hasil(3);
    {
      std::vector<std::jthread> threads;
      threads.emplace_back([&] { hasil[0] = call("POST", "/api/pos/shift/buka", R"({"saldo_awal":0})", "kasir"); });
      threads.emplace_back([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(putaran % 4));
        hasil[1] = call("POST", "/api/pos/shift/tutup", R"({"saldo_aktual":0})", "apoteker");
      });
      threads.emplace_back([&] { hasil[2] = post_jual(jual(json::array({baris("OBA", 10, 1, 1000)}), 1000)); });
    }
    hanya_jawaban_sendiri(hasil, {kTidakAda});
    if (q("SELECT COUNT(*) FROM sesi_kasir WHERE status = 'buka'") == "1") {
      ASSERT_EQ(call("POST", "/api/pos/shift/tutup", R"({"saldo_aktual":0})", "kasir").status, 200);
    }
  }
  // No sale sits in a closed session whose stored takings miss it.
  EXPECT_EQ(sesi_meleset(), "0");
  EXPECT_EQ(q("SELECT COUNT(*) FROM penjualan"), "24");
  EXPECT_EQ(zv::testing::stok_tidak_konsisten(*db), "");
  EXPECT_EQ(tidak_seimbang(), "0");
}

TEST_F(PosKontensi, SalesAndReturnsOfOneDrugAtOnce) {
  std::vector<std::string> nota;
  for (int i = 0; i < 6; ++i) nota.push_back(nota_baru(jual(json::array({baris("OBB", 20, 2, 500)}), 1000)));
  for (int putaran = 0; putaran < 3; ++putaran) {
    std::vector<HttpResponse> hasil(12);
    {
      std::vector<std::jthread> threads;
      for (int i = 0; i < 12; ++i)
        threads.emplace_back([&, i] {
          // Returns of one unit of each earlier sale (each sale twice over the rounds),
          // between sales of the same drug and batch.
          if (i % 2) {
            hasil[i] = post_retur(retur(nota[(i / 2 + putaran) % nota.size()], "OBB", 20, 1));
          } else {
            hasil[i] = post_jual(jual(json::array({baris("OBB", 20, 1, 500)}), 500));
          }
        });
    }
    hanya_jawaban_sendiri(
        hasil, {pesan(R"(Gagal memproses retur: Jumlah retur untuk obat OBB \(1\) melebihi sisa yang dapat diretur! )"
                      R"(\(Beli: 2, Sudah diretur: 2, Sisa: 0\))")});
  }
  // Each earlier sale of two is returned twice and refused the third time: 40 - 12 - 18 + 12.
  EXPECT_EQ(q("SELECT COUNT(*) FROM retur_penjualan"), "12");
  EXPECT_EQ(q("SELECT sisa_stok FROM batch_obat WHERE id_batch = 20"), "22.00");
  EXPECT_EQ(zv::testing::stok_tidak_konsisten(*db), "");
  EXPECT_EQ(tidak_seimbang(), "0");
}

TEST_F(PosKontensi, CodesSpelledOtherwiseAreUsedAsStored) {
  // Upper case as stored, lower case, trailing blank; by expiry and with a named batch.
  for (const std::string kode : {"OBA", "oba", "Oba ", "oBa"}) {
    SCOPED_TRACE("[" + kode + "]");
    json named = baris(kode, 10, 1, 1000);
    named["id_batch"] = 10;
    const std::string n = nota_baru(jual(json::array({baris(kode, 10, 2, 1000), named}), 3000));
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(q("SELECT COUNT(*) FROM detail_penjualan WHERE BINARY id_obat <> 'OBA'"), "0");
    EXPECT_EQ(q("SELECT COUNT(*) FROM kartu_stok WHERE BINARY id_obat <> 'OBA'"), "0");

    // The sale's number in lower case and with a trailing blank, the drug as the request spells it.
    std::string lain = n;
    for (auto& c : lain) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& spelled : {lain, n + " "}) {
      auto r = post_retur(retur(spelled, kode, 10, 1));
      ASSERT_EQ(r.status, 200) << r.body;
    }
    EXPECT_EQ(q("SELECT COUNT(*) FROM retur_penjualan WHERE BINARY nomor_nota <> BINARY '" + n +
                "' AND nomor_nota = '" + n + "'"),
              "0");
    EXPECT_EQ(q("SELECT COUNT(*) FROM detail_retur_penjualan WHERE BINARY id_obat <> 'OBA'"), "0");
    EXPECT_EQ(q("SELECT COUNT(*) FROM kartu_stok WHERE BINARY keterangan NOT LIKE BINARY 'Retur nota NOT-%' "
                "AND jenis_mutasi = 'retur_jual'"),
              "0");
    // Answers keep the request's spelling; the returns of both spellings are counted together.
    auto r = post_retur(retur(lain, kode, 10, 2));
    EXPECT_EQ(r.body, envelope("Gagal memproses retur: Jumlah retur untuk obat " + kode +
                               " (2) melebihi sisa yang dapat diretur! (Beli: 2, Sudah diretur: 2, Sisa: 0)"));
  }
  auto r = post_jual(jual(json::array({baris("obb", 20, 41, 10)}), 1000));
  EXPECT_EQ(r.body, envelope("Gagal memproses transaksi: Total stok obat obb tidak mencukupi (Tersedia: 40 satuan "
                             "dasar, Diminta: 41 satuan dasar)"));
  EXPECT_EQ(zv::testing::stok_tidak_konsisten(*db), "");
  EXPECT_EQ(tidak_seimbang(), "0");
}

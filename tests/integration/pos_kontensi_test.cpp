// The point of sale under contention: writers of different kinds on the same rows at
// once, several rounds each, and keys spelled otherwise than stored. No answer may carry
// a database text; afterwards the stock invariant, the journal's balance and the
// sessions' stored figures hold.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/jurnal_entri.hpp"
#include "support/stok_invariant.hpp"
#include "support_app/route_test.hpp"

namespace zv = zenvaro;
using nlohmann::json;
using zenvaro::testing::HttpResponse;

namespace {

// Drug "OBA" (stored in capitals): unit 10 (x1), batch 10 with plenty of stock. Drug
// "OBB": unit 20 (x1), batch 20 with 40 left. Drug "OBC": unit 30 (x1), batch 30
// (expiring first) and 31, 1000 each; the equity account of an opening balance.
class PosKontensi : public zv::testing::RouteTest {
 protected:
  PosKontensi() {
    db->exec(R"sql(
      INSERT INTO pengguna (id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran) VALUES
        ('USR-KASIR', 'Kasir Pagi', 'kasirpagi', 'x', 'kasir'),
        ('USR-APOTEKER', 'Apoteker', 'apoteker', 'x', 'apoteker');
      INSERT INTO obat (id_obat, nama_obat, satuan_dasar, stok_sekarang) VALUES
        ('OBA', 'Obat A', 'Tablet', 100000), ('OBB', 'Obat B', 'Tablet', 40), ('OBC', 'Obat C', 'Tablet', 2000);
      INSERT INTO satuan_obat (id_satuan, id_obat, nama_satuan, faktor_kali) VALUES
        (10, 'OBA', 'Tablet', 1), (20, 'OBB', 'Tablet', 1), (30, 'OBC', 'Tablet', 1);
      INSERT INTO batch_obat (id_batch, id_obat, nomor_batch, tanggal_kadaluarsa, sisa_stok, harga_beli_satuan_dasar,
                              status_batch) VALUES
        (10, 'OBA', 'A-1', '2029-01-31', 100000, 600, 'aktif'), (20, 'OBB', 'B-1', '2029-01-31', 40, 300, 'aktif'),
        (30, 'OBC', 'C-1', '2028-01-31', 1000, 100, 'aktif'), (31, 'OBC', 'C-2', '2029-01-31', 1000, 100, 'aktif');
      INSERT INTO akun_keuangan (kode_akun, nama_akun, kategori_akun, posisi_normal, is_header, status_aktif) VALUES
        ('310010', 'Modal Disetor', 'ekuitas', 'kredit', 0, 1);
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

  static json opname(std::vector<std::pair<int, double>> hitungan) {
    json items = json::array();
    for (const auto& [batch, fisik] : hitungan)
      items.push_back({{"id_obat", "OBC"}, {"id_batch", batch}, {"stok_sistem", 0}, {"stok_fisik", fisik}});
    return json{{"keterangan", "Hitung rak"}, {"items", std::move(items)}};
  }
  HttpResponse post_opname(const json& body) { return call("POST", "/api/inventori/opname", body.dump(), "apoteker"); }
  HttpResponse ubah_status(int batch, const char* status) {
    return call("PUT", fmt::format("/api/inventori/batch/{}/status", batch),
                json{{"status_baru", status}, {"alasan", "Periksa"}}.dump(), "apoteker");
  }

  // A batch's quantity is its first one less what its sale lines took, plus what its
  // return lines and its counts' differences added: no movement was lost.
  std::string buku_batch(int batch, int awal) {
    return q(fmt::format(
        "SELECT IF(sisa_stok = e, 'ok', CONCAT(sisa_stok, ' <> ', e)) FROM (SELECT b.sisa_stok, {1} - IFNULL((SELECT "
        "SUM(jumlah_satuan_dasar) FROM detail_penjualan WHERE id_batch = {0}), 0) + IFNULL((SELECT "
        "SUM(jumlah_satuan_dasar) FROM detail_retur_penjualan WHERE id_batch = {0}), 0) + IFNULL((SELECT SUM(selisih) "
        "FROM detail_stok_opname WHERE id_batch = {0}), 0) AS e FROM batch_obat b WHERE b.id_batch = {0}) t",
        batch, awal));
  }

  std::string tidak_seimbang() { return zv::testing::jurnal_tidak_seimbang(*db); }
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
  EXPECT_EQ(q("SELECT sisa_stok FROM batch_obat WHERE id_batch = 20"), "22.0000");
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

TEST_F(PosKontensi, SaleReturnStockTakingAndBatchStatusOnOneDrug) {
  // Sales of two from batch 30, each returned one unit at a time below.
  std::vector<std::string> nota;
  for (int i = 0; i < 12; ++i) {
    json line = baris("OBC", 30, 2, 500);
    line["id_batch"] = 30;
    nota.push_back(nota_baru(jual(json::array({line}), 1000)));
  }
  for (int putaran = 0; putaran < 3; ++putaran) {
    std::mutex m;
    std::vector<HttpResponse> hasil;
    auto simpan = [&](HttpResponse r) {
      std::lock_guard lock(m);
      hasil.push_back(std::move(r));
    };
    {
      std::vector<std::jthread> threads;
      // By expiry (batch 30 first, 31 while 30 is out of sale) and from a named batch.
      for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] { simpan(post_jual(jual(json::array({baris("OBC", 30, 3, 500)}), 1500))); });
      for (int batch : {30, 31})
        threads.emplace_back([&, batch] {
          json line = baris("OBC", 30, 2, 500);
          line["id_batch"] = batch;
          simpan(post_jual(jual(json::array({line}), 1000)));
        });
      for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { simpan(post_retur(retur(nota[putaran * 4 + i], "OBC", 30, 1))); });
      // Counts of one batch, and of both in the order opposite to the locks'.
      threads.emplace_back([&] { simpan(post_opname(opname({{30, 950.0 - 20 * putaran}}))); });
      threads.emplace_back([&] { simpan(post_opname(opname({{31, 960.0 - 20 * putaran}, {30, 940.0 - 20 * putaran}}))); });
      // Each batch out of sale and back.
      for (int batch : {30, 31})
        threads.emplace_back([&, batch] {
          simpan(ubah_status(batch, "karantina"));
          simpan(ubah_status(batch, "aktif"));
        });
    }
    hanya_jawaban_sendiri(hasil, {pesan("Gagal memproses transaksi: Stok obat OBC habis atau seluruh batch berstatus "
                                        "karantina"),
                                  pesan(R"(Gagal memproses transaksi: Batch ID 3[01] tidak aktif \(status: karantina\))")});
  }
  for (const auto& [batch, awal] : {std::pair{30, 1000}, std::pair{31, 1000}}) {
    SCOPED_TRACE(batch);
    EXPECT_EQ(buku_batch(batch, awal), "ok");
  }
  EXPECT_EQ(q("SELECT COUNT(*) FROM batch_obat WHERE status_batch <> 'aktif'"), "0");
  EXPECT_EQ(zv::testing::stok_tidak_konsisten(*db), "");
  EXPECT_EQ(tidak_seimbang(), "0");
  // Every sale, return and count with a difference holds its entry.
  EXPECT_EQ(q("SELECT COUNT(*) FROM jurnal WHERE nomor_bukti LIKE 'NOT-%'"), q("SELECT COUNT(*) FROM penjualan"));
  EXPECT_EQ(q("SELECT COUNT(*) FROM jurnal WHERE nomor_bukti LIKE 'RJ-%'"), "12");
  EXPECT_EQ(q("SELECT COUNT(*) FROM jurnal WHERE nomor_bukti LIKE 'SOP-%'"),
            q("SELECT COUNT(*) FROM stok_opname WHERE ABS(total_selisih_nominal) > 0.01"));
}

TEST_F(PosKontensi, OpeningBalanceSaveBesideSalesAndStockTakings) {
  auto saldo_awal = [](int tahun, int n) {
    return json{{"tahun", tahun},
                {"items", json::array({json{{"kode_akun", "111010"}, {"saldo", 1000 + n}},
                                       json{{"kode_akun", "310010"}, {"saldo", 1000 + n}}})}}
        .dump();
  };
  for (int putaran = 0; putaran < 3; ++putaran) {
    constexpr int kSimpan = 6, kJual = 6;
    std::vector<HttpResponse> hasil(kSimpan + kJual + 2);
    {
      std::vector<std::jthread> threads;
      for (int i = 0; i < kSimpan; ++i)
        threads.emplace_back([&, i] {
          hasil[i] = call("POST", "/api/keuangan/saldo-awal", saldo_awal(2026 + i % 2, putaran * kSimpan + i), "pemilik");
        });
      for (int i = 0; i < kJual; ++i)
        threads.emplace_back(
            [&, i] { hasil[kSimpan + i] = post_jual(jual(json::array({baris("OBC", 30, 1, 1000)}), 1000)); });
      threads.emplace_back([&] { hasil[kSimpan + kJual] = post_opname(opname({{30, 900.0 - 10 * putaran}})); });
      threads.emplace_back([&] { hasil[kSimpan + kJual + 1] = post_opname(opname({{31, 990.0 - 10 * putaran}, {30, 0}})); });
    }
    hanya_jawaban_sendiri(hasil, {});
  }
  // One entry per year, holding the balances its table holds.
  for (int tahun : {2026, 2027}) {
    SCOPED_TRACE(tahun);
    const std::string t = std::to_string(tahun);
    EXPECT_EQ(q("SELECT COUNT(*) FROM jurnal WHERE nomor_bukti = 'SALDO-AWAL-" + t + "'"), "1");
    EXPECT_EQ(q("SELECT GROUP_CONCAT(CONCAT(d.kode_akun, ':', d.debet + d.kredit) ORDER BY d.kode_akun) FROM "
                "detail_jurnal d JOIN jurnal j ON j.nomor_jurnal = d.nomor_jurnal WHERE j.nomor_bukti = 'SALDO-AWAL-" +
                t + "'"),
              q("SELECT GROUP_CONCAT(CONCAT(kode_akun, ':', saldo_awal) ORDER BY kode_akun) FROM saldo_awal_akun WHERE "
                "tahun = " + t + " AND saldo_awal <> 0"));
  }
  EXPECT_EQ(q("SELECT COUNT(*) FROM penjualan"), "18");
  EXPECT_EQ(q("SELECT COUNT(*) FROM jurnal WHERE nomor_bukti LIKE 'NOT-%'"), "18");
  EXPECT_EQ(q("SELECT COUNT(*) FROM jurnal WHERE nomor_bukti LIKE 'SOP-%'"),
            q("SELECT COUNT(*) FROM stok_opname WHERE ABS(total_selisih_nominal) > 0.01"));
  for (const auto& [batch, awal] : {std::pair{30, 1000}, std::pair{31, 1000}}) {
    SCOPED_TRACE(batch);
    EXPECT_EQ(buku_batch(batch, awal), "ok");
  }
  EXPECT_EQ(zv::testing::stok_tidak_konsisten(*db), "");
  EXPECT_EQ(tidak_seimbang(), "0");
}

TEST_F(PosKontensi, ShiftsOfAnotherTerminalOpenAndCloseUnderSessionlessSales) {
  // Sales that find no open session on their terminal lock nothing of the open-terminal
  // key, so a shift of another terminal opens and closes beside them.
  std::atomic<bool> selesai{false};
  std::mutex m;
  std::vector<HttpResponse> jual_hasil, shift_hasil;
  {
    std::vector<std::jthread> kasir;
    for (int i = 0; i < 6; ++i)
      kasir.emplace_back([&] {
        while (!selesai) {
          auto r = post_jual(jual(json::array({baris("OBA", 10, 1, 1000)}), 1000));
          std::lock_guard lock(m);
          jual_hasil.push_back(std::move(r));
        }
      });
    for (int k = 0; k < 6; ++k) {
      shift_hasil.push_back(
          call("POST", "/api/pos/shift/buka", R"({"saldo_awal":0,"id_terminal":"KASIR-02"})", "apoteker"));
      shift_hasil.push_back(
          call("POST", "/api/pos/shift/tutup", R"({"saldo_aktual":0,"id_terminal":"KASIR-02"})", "apoteker"));
    }
    selesai = true;
  }
  for (const auto& r : shift_hasil) EXPECT_EQ(r.status, 200) << r.body;
  for (const auto& r : jual_hasil) EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(q("SELECT COUNT(*) FROM sesi_kasir WHERE status = 'tutup' AND id_terminal = 'KASIR-02'"), "6");
  EXPECT_EQ(zv::testing::stok_tidak_konsisten(*db), "");
  EXPECT_EQ(tidak_seimbang(), "0");
}

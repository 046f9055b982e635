// Money to the cent and base quantities to four decimals at the point of sale: stored
// headers that add up, entries that balance to the cent summed in SQL, one quantity for
// line, batch, total and card, and a drawer whose expected cash is what it holds.
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "support/jurnal_entri.hpp"
#include "support/stok_invariant.hpp"
#include "support_app/route_test.hpp"

namespace zv = zenvaro;
using nlohmann::json;
using zenvaro::testing::HttpResponse;

namespace {

// Drug A: unit 1 (x1), batches 7 (2 left, cost 100, expiring first) and 8 (50 left, cost
// 120). Drug B: unit 2 (x1), batch 9 (10 left, cost 100). The default profile: PKP, VAT
// included at 11 %, cash rounded up to 100.
class PosPresisi : public zv::testing::RouteTest {
 protected:
  PosPresisi() {
    db->exec(R"sql(
      INSERT INTO pengguna (id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran) VALUES
        ('USR-KASIR', 'Kasir Pagi', 'kasirpagi', 'x', 'kasir');
      INSERT INTO obat (id_obat, nama_obat, satuan_dasar, stok_sekarang) VALUES
        ('OBT-A', 'Obat A', 'Tablet', 52), ('OBT-B', 'Obat B', 'Tablet', 10);
      INSERT INTO satuan_obat (id_satuan, id_obat, nama_satuan, faktor_kali) VALUES
        (1, 'OBT-A', 'Tablet', 1), (2, 'OBT-B', 'Tablet', 1);
      INSERT INTO batch_obat (id_batch, id_obat, nomor_batch, tanggal_kadaluarsa, sisa_stok, harga_beli_satuan_dasar,
                              status_batch) VALUES
        (7, 'OBT-A', 'A-1', '2028-01-31', 2, 100, 'aktif'), (8, 'OBT-A', 'A-2', '2029-01-31', 50, 120, 'aktif'),
        (9, 'OBT-B', 'B-1', '2029-01-31', 10, 100, 'aktif');
    )sql");
  }

  std::string q(const std::string& sql) { return db->query_value(sql); }

  static json baris(const char* obat, int satuan, double jumlah, double harga, std::optional<double> diskon = {}) {
    json l{{"id_obat", obat}, {"id_satuan", satuan}, {"jumlah", jumlah}, {"harga_satuan", harga}};
    if (diskon) l["diskon_persen"] = *diskon;
    return l;
  }
  static json jual(json items, const char* metode, double tunai, double non_tunai = 0) {
    return json{{"metode_pembayaran", metode}, {"nominal_tunai", tunai},       {"nominal_non_tunai", non_tunai},
                {"diskon_nominal", 0},          {"biaya_resep_embalase", 0},    {"ppn_nominal", 0},
                {"nominal_bayar", tunai + non_tunai}, {"items", std::move(items)}};
  }
  HttpResponse post(const std::string& path, const json& body) { return call("POST", path, body.dump(), "kasir"); }
  std::string entri(const std::string& bukti) { return zv::testing::baris_jurnal(*db, bukti); }

  // What must hold of every stored sale and entry, each summed or compared in SQL.
  void semua_seimbang() {
    EXPECT_EQ(zv::testing::jurnal_tidak_seimbang(*db), "0");
    // The header's parts add up: the base and the VAT to the gross, the gross (with VAT
    // when excluded) and the rounding to the net.
    EXPECT_EQ(q("SELECT COUNT(*) FROM penjualan WHERE total_netto <> GREATEST(0, total_bruto - diskon_nominal + "
                "biaya_resep_embalase) + IF(tipe_ppn = 'exclude', ppn_nominal, 0) + pembulatan OR dpp_nominal + "
                "IF(tipe_ppn = 'include', ppn_nominal, 0) <> GREATEST(0, total_bruto - diskon_nominal + "
                "biaya_resep_embalase)"),
              "0");
    // The lines add up to the header, and the cash the entry takes into the drawer is the
    // cash kept from what was handed over.
    EXPECT_EQ(q("SELECT COUNT(*) FROM penjualan p WHERE p.total_bruto <> (SELECT SUM(d.subtotal) FROM "
                "detail_penjualan d WHERE d.nomor_nota = p.nomor_nota) OR p.total_hpp <> (SELECT SUM(d.total_hpp) "
                "FROM detail_penjualan d WHERE d.nomor_nota = p.nomor_nota) OR p.nominal_tunai - p.nominal_kembali "
                "<> (SELECT IFNULL(SUM(dj.debet), 0) FROM jurnal j JOIN detail_jurnal dj ON dj.nomor_jurnal = "
                "j.nomor_jurnal WHERE j.nomor_bukti = p.nomor_nota AND dj.kode_akun = '111010')"),
              "0");
    EXPECT_EQ(zv::testing::stok_tidak_konsisten(*db), "");
  }
};

}  // namespace

TEST_F(PosPresisi, FractionalCartsStoreFiguresThatAddUp) {
  struct Kasus {
    const char* nama;
    const char* profil;  // SQL run first
    json body;
    std::string header;  // total_bruto|dpp|ppn|pembulatan|netto|kembali
    std::string jurnal;
  };
  json exclude = jual(json::array({baris("OBT-B", 2, 3, 333.33, 7)}), "tunai", 4000);
  exclude["tipe_ppn"] = "exclude";
  exclude["diskon_nominal"] = 10.5;
  exclude["biaya_resep_embalase"] = 2500.257;
  const std::vector<Kasus> kasus = {
      // 1001 less 12.5 %: 875.875 is 875.88, whose VAT and rounding come from it.
      {"VAT included, rounded up", "", jual(json::array({baris("OBT-B", 2, 1, 1001, 12.5)}), "tunai", 900),
       "875.88|789.00|86.88|24.12|900.00|0.00",
       "111010,900.00,0.00 / 410010,0.00,789.00 / 213010,0.00,86.88 / 420030,0.00,24.12 / 510010,100.00,0.00 / "
       "114010,0.00,100.00"},
      // 999.99 less 7 % is 929.99; less 10.50, plus a fee of 2500.26: 3419.75, VAT 376.
      {"VAT excluded, rounded down, a discount and a fee", "UPDATE profil_apotek SET metode_pembulatan = 'ke_bawah'",
       exclude, "929.99|3419.75|376.00|-95.75|3700.00|300.00",
       "111010,3700.00,0.00 / 410040,10.50,0.00 / 410010,0.00,929.99 / 410030,0.00,2500.26 / 213010,0.00,376.00 / "
       "520020,95.75,0.00 / 510010,300.00,0.00 / 114010,0.00,300.00"},
      // 3.5 at 123.45 less 3.3 % is 417.82, over two batches (2 and 1.5); split payment.
      {"rounded to the nearest, split payment over two batches", "UPDATE profil_apotek SET metode_pembulatan = 'terdekat'",
       [] {
         json b = jual(json::array({baris("OBT-A", 1, 3.5, 123.45, 3.3)}), "split", 300, 100.5);
         return b;
       }(),
       "417.82|376.00|41.82|-17.82|400.00|0.50",
       "111010,299.50,0.00 / 112010,100.50,0.00 / 410010,0.00,376.00 / 213010,0.00,41.82 / 520020,17.82,0.00 / "
       "510010,380.00,0.00 / 114010,0.00,380.00"},
      // 7 at 14.285 is 99.995, half a cent up to 100.00; nothing rounded.
      {"not registered for VAT, rounding off",
       "UPDATE profil_apotek SET status_pkp = 'non_pkp', pembulatan_aktif = 0",
       jual(json::array({baris("OBT-A", 1, 7, 14.285)}), "tunai", 100), "100.00|100.00|0.00|0.00|100.00|0.00",
       "111010,100.00,0.00 / 410010,0.00,100.00 / 510010,840.00,0.00 / 114010,0.00,840.00"},
  };
  for (const auto& k : kasus) {
    SCOPED_TRACE(k.nama);
    db->exec("UPDATE profil_apotek SET status_pkp = 'pkp', metode_ppn_default = 'include', pembulatan_aktif = 1, "
             "kelipatan_pembulatan = 100, metode_pembulatan = 'ke_atas'");
    if (*k.profil) db->exec(k.profil);
    auto r = post("/api/pos/penjualan", k.body);
    ASSERT_EQ(r.status, 200) << r.body;
    const std::string nota = json::parse(r.body)["nomor_nota"];
    EXPECT_EQ(q("SELECT CONCAT_WS('|', total_bruto, dpp_nominal, ppn_nominal, pembulatan, total_netto, "
                "nominal_kembali) FROM penjualan WHERE nomor_nota = '" + nota + "'"),
              k.header);
    EXPECT_EQ(entri(nota), k.jurnal);
  }
  // The split line's shares: 2 of 3.5 is 238.75, the last takes the rest.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(CONCAT_WS(',', id_batch, jumlah_satuan_dasar, subtotal, total_hpp) ORDER BY "
              "id_detail SEPARATOR ' / ') FROM detail_penjualan WHERE id_obat = 'OBT-A' AND jumlah_satuan_dasar <> 7"),
            "7,2.0000,238.75,200.00 / 8,1.5000,179.07,180.00");

  // A return of the first sale's unit at its undiscounted 1001 takes the whole rounding
  // (whole rupiah): refund 1025, stored with its share.
  const std::string pertama = q("SELECT MIN(nomor_nota) FROM penjualan");
  auto r = post("/api/pos/retur", {{"nomor_nota", pertama},
                                   {"metode_pengembalian", "tunai"},
                                   {"alasan", "Rusak"},
                                   {"items", json::array({{{"id_obat", "OBT-B"}, {"id_satuan", 2}, {"id_batch", 9},
                                                           {"jumlah", 1}, {"faktor_kali", 1}, {"harga_satuan", 1}}})}});
  ASSERT_EQ(r.status, 200) << r.body;
  const std::string rj = json::parse(r.body)["nomor_retur"];
  EXPECT_EQ(q("SELECT CONCAT_WS('|', total_retur, bagian_pembulatan) FROM retur_penjualan"), "1001.00|24.00");
  EXPECT_EQ(entri(rj), "410010,1001.00,0.00 / 420030,24.00,0.00 / 111010,0.00,1025.00");
  semua_seimbang();
}

TEST_F(PosPresisi, AFractionOfABaseUnitMovesOnceEverywhere) {
  auto r = post("/api/pos/penjualan", jual(json::array({baris("OBT-B", 2, 0.00004, 1000)}), "tunai", 100));
  EXPECT_EQ(r.body, envelope("Gagal memproses transaksi: Jumlah obat harus lebih dari 0"));

  // 0.004 of a tablet: the line, the batch, the drug's total and the card move 0.0040,
  // and inventory loses its cost, 0.40. Its value 4.00 keeps a base of whole rupiah, 4,
  // so no VAT.
  r = post("/api/pos/penjualan", jual(json::array({baris("OBT-B", 2, 0.004, 1000)}), "tunai", 100));
  ASSERT_EQ(r.status, 200) << r.body;
  const std::string nota = json::parse(r.body)["nomor_nota"];
  EXPECT_EQ(q("SELECT CONCAT_WS('|', d.jumlah_satuan_dasar, b.sisa_stok, o.stok_sekarang, k.keluar, k.saldo_akhir) "
              "FROM detail_penjualan d JOIN batch_obat b ON b.id_batch = d.id_batch JOIN obat o ON o.id_obat = "
              "d.id_obat JOIN kartu_stok k ON k.nomor_referensi = d.nomor_nota"),
            "0.0040|9.9960|9.9960|0.0040|9.9960");
  EXPECT_EQ(entri(nota), "111010,100.00,0.00 / 410010,0.00,4.00 / 420030,0.00,96.00 / 510010,0.40,0.00 / "
                         "114010,0.00,0.40");
  semua_seimbang();
}

TEST_F(PosPresisi, TheDrawerPaysTheRefundWithItsRoundingShare) {
  auto r = post("/api/pos/shift/buka", {{"saldo_awal", 0}});
  ASSERT_EQ(r.status, 200) << r.body;
  const auto id_sesi = json::parse(r.body)["id_sesi"].get<std::int64_t>();
  // Three at 1050 (3150) paid as 3200.
  r = post("/api/pos/penjualan", jual(json::array({baris("OBT-A", 1, 3, 1050)}), "tunai", 3200));
  ASSERT_EQ(r.status, 200) << r.body;
  const std::string nota = json::parse(r.body)["nomor_nota"];
  auto satu = [&](const char* metode) {
    return json{{"nomor_nota", nota},
                {"metode_pengembalian", metode},
                {"alasan", "Rusak"},
                {"items", json::array({{{"id_obat", "OBT-A"}, {"id_satuan", 1}, {"id_batch", 7}, {"jumlah", 1},
                                        {"faktor_kali", 1}, {"harga_satuan", 1}}})}};
  };
  // One unit back in cash: 1050 and a share of 17 of the rounding, 1067 out of the drawer.
  r = post("/api/pos/retur", satu("tunai"));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(entri(json::parse(r.body)["nomor_retur"]), "410010,1050.00,0.00 / 420030,17.00,0.00 / 111010,0.00,1067.00");
  // One by transfer pays nothing from the drawer; one stored before the share was kept
  // counts the share as the return computed it.
  ASSERT_EQ(post("/api/pos/retur", satu("transfer")).status, 200);
  db->exec(fmt::format("INSERT INTO retur_penjualan (nomor_retur_jual, tanggal_waktu, id_sesi, nomor_nota, total_retur, "
                       "metode_pengembalian, id_pengguna, alasan) VALUES ('RJ-LAMA', NOW(), {}, '{}', 1050, 'tunai', "
                       "'USR-KASIR', 'lama')",
                       id_sesi, nota));

  auto aktif = json::parse(call("GET", "/api/pos/shift/aktif", std::nullopt, "kasir").body)["data"]["rekap"];
  EXPECT_EQ(aktif["total_penjualan_tunai"], 3200.0);
  EXPECT_EQ(aktif["total_retur_tunai"], 2134.0);
  EXPECT_EQ(aktif["saldo_akhir_seharusnya"], 1066.0);

  // The drawer's true count closes without a difference.
  r = post("/api/pos/shift/tutup", {{"saldo_aktual", 1066}});
  ASSERT_EQ(r.status, 200) << r.body;
  const auto z = json::parse(r.body)["z_report"];
  EXPECT_EQ(z["total_retur_tunai"], 2134.0);
  EXPECT_EQ(z["saldo_akhir_seharusnya"], 1066.0);
  EXPECT_EQ(z["selisih"], 0.0);
  EXPECT_EQ(q(fmt::format("SELECT COUNT(*) FROM jurnal WHERE nomor_bukti = 'SHIFT-{}'", id_sesi)), "0");
  semua_seimbang();
}

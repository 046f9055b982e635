// Drug creation, update with its unit list, deactivation and reactivation.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>
#include <string>
#include <tuple>
#include <vector>

#include "json/reader.hpp"
#include "service/inventori_service.hpp"
#include "support_app/route_test.hpp"

namespace zv = zenvaro;
using nlohmann::json;
using zv::testing::HttpResponse;

namespace {

// --- unit-list rules ---------------------------------------------------------

std::vector<zv::model::SatuanInputRequest> units(const std::string& body) {
  std::vector<zv::model::SatuanInputRequest> out;
  // The lists go through the application's own body reader, so a key that is left out gets the
  // same default as in a real request. A list that cannot be read fails here and is not mistaken
  // for a broken rule.
  zv::json_in::ReadError e;
  EXPECT_TRUE(zv::json_in::read_body(body, out, e)) << e.composed();
  return out;
}

TEST(CekDaftarSatuan, FirstBrokenRuleInOrder) {
  struct Case {
    const char* list;
    const char* pesan;  // "" when accepted
  };
  // Several lists break more than one rule, and the message shows which is checked first. In the
  // blank-name list the second unit also has a negative price, yet the name is reported. Names are
  // compared trimmed and without regard to case, beyond ASCII too, and the message quotes the
  // later spelling, trimmed. Both unit flags count as true when left out: two units without a
  // purchase flag are one purchase unit too many.
  const std::vector<Case> cases = {
      {R"([])", "Minimal 1 satuan kemasan obat harus didaftarkan"},
      {R"([{"nama_satuan":"Tablet","faktor_kali":1,"harga_beli":0,"harga_umum":0}])", ""},
      {R"([{"nama_satuan":" \t\u00a0","faktor_kali":1,"harga_beli":0,"harga_umum":0},
           {"nama_satuan":"Box","faktor_kali":1,"harga_beli":-1,"harga_umum":0}])",
       "Nama kemasan satuan tidak boleh kosong"},
      {R"([{"nama_satuan":"Strip","faktor_kali":1,"harga_beli":0,"harga_umum":0,"apakah_satuan_beli":false},
           {"nama_satuan":"  STRIP ","faktor_kali":10,"harga_beli":0,"harga_umum":0}])",
       "Nama kemasan 'STRIP' terdaftar lebih dari satu kali. Setiap kemasan harus unik."},
      {R"([{"nama_satuan":"Ärzte","faktor_kali":1,"harga_beli":0,"harga_umum":0,"apakah_satuan_beli":false},
           {"nama_satuan":"ärzte","faktor_kali":2,"harga_beli":0,"harga_umum":0}])",
       "Nama kemasan 'ärzte' terdaftar lebih dari satu kali. Setiap kemasan harus unik."},
      {R"([{"nama_satuan":"ΟΔΟΣ","faktor_kali":1,"harga_beli":0,"harga_umum":0,"apakah_satuan_beli":false},
           {"nama_satuan":"οδος","faktor_kali":2,"harga_beli":0,"harga_umum":0}])",
       "Nama kemasan 'οδος' terdaftar lebih dari satu kali. Setiap kemasan harus unik."},
      {R"([{"nama_satuan":"Tab","faktor_kali":0,"harga_beli":0,"harga_umum":0}])",
       "Faktor kali untuk kemasan 'Tab' harus minimal 1"},
      {R"([{"nama_satuan":"Tab","faktor_kali":1,"harga_beli":-0.5,"harga_umum":0}])",
       "Harga beli modal untuk kemasan 'Tab' tidak boleh negatif"},
      {R"([{"nama_satuan":"Tab","faktor_kali":1,"harga_beli":0,"harga_umum":-1,"harga_grosir":-1}])",
       "Harga jual umum untuk kemasan 'Tab' tidak boleh negatif"},
      {R"([{"nama_satuan":"Box","faktor_kali":10,"harga_beli":0,"harga_umum":0,"apakah_satuan_jual":false},
           {"nama_satuan":"Dus","faktor_kali":100,"harga_beli":0,"harga_umum":0,"apakah_satuan_jual":false}])",
       "Harus ada minimal 1 kemasan satuan dasar dengan faktor kali = 1"},
      {R"([{"nama_satuan":"Tab","faktor_kali":1,"harga_beli":0,"harga_umum":0},
           {"nama_satuan":"Box","faktor_kali":10,"harga_beli":0,"harga_umum":0}])",
       "Harus ada tepat 1 kemasan sebagai satuan pembelian utama (default SP)"},
      {R"([{"nama_satuan":"Tab","faktor_kali":1,"harga_beli":0,"harga_umum":0,"apakah_satuan_beli":false}])",
       "Harus ada tepat 1 kemasan sebagai satuan pembelian utama (default SP)"},
      {R"([{"nama_satuan":"Tab","faktor_kali":1,"harga_beli":0,"harga_umum":0,"apakah_satuan_jual":false}])",
       "Minimal 1 kemasan harus diizinkan untuk dijual di kasir (checklist Jual)"},
      {R"([{"nama_satuan":"Tab","faktor_kali":1,"harga_beli":0,"harga_umum":0,"apakah_satuan_beli":false,
            "apakah_satuan_jual":false},
           {"nama_satuan":"Box","faktor_kali":10,"harga_beli":0,"harga_umum":0}])",
       ""},
  };
  for (const auto& c : cases) {
    auto r = zv::service::cek_daftar_satuan(units(c.list));
    // An accepted list is turned into an empty string, so that one comparison serves both
    // outcomes.
    EXPECT_EQ(r ? std::string() : r.error().pesan, c.pesan) << c.list;
  }
}

// --- routes --------------------------------------------------------------------

constexpr const char* kObatBaru = "Master obat baru berhasil ditambahkan beserta satuan dan tingkatan harganya";

class ObatTulisRoutes : public zv::testing::RouteTest {
 protected:
  std::string q(const std::string& sql) { return db->query_value(sql); }

  HttpResponse create(const json& body, const std::string& role = "apoteker") {
    return call("POST", "/api/inventori/obat", body.dump(), role);
  }
  // The id goes into the path as it is, so callers must percent-encode blanks themselves.
  HttpResponse update(const std::string& id, const json& body, const std::string& role = "apoteker") {
    return call("PUT", "/api/inventori/obat/" + id, body.dump(), role);
  }
  // A drug with its units: Tablet (1, purchase unit), Strip (10), Box (100).
  void seed_amox() {
    // Created through the route, so the tier prices are written too: three units with four tiers
    // each give 12 rows. Tablet does not send the purchase flag and gets it by default, so the
    // other two must switch it off to keep exactly one.
    auto r = create(json{{"id_obat", "AMX"},
                         {"nama_obat", "Amoksisilin"},
                         {"satuan_dasar", "Tablet"},
                         {"stok_minimal", 10},
                         {"satuan_list",
                          {{{"nama_satuan", "Tablet"}, {"faktor_kali", 1}, {"harga_beli", 500}, {"harga_umum", 700}},
                           {{"nama_satuan", "Strip"},
                            {"faktor_kali", 10},
                            {"harga_beli", 5000},
                            {"harga_umum", 7000},
                            {"apakah_satuan_beli", false}},
                           {{"nama_satuan", "Box"},
                            {"faktor_kali", 100},
                            {"harga_beli", 50000},
                            {"harga_umum", 70000},
                            {"apakah_satuan_beli", false}}}}});
    // A failed ASSERT leaves this helper only; the calling test goes on without its drug.
    ASSERT_EQ(r.status, 200) << r.body;
  }
  int unit_id(const std::string& name) {
    return std::stoi(q("SELECT id_satuan FROM satuan_obat WHERE id_obat = 'AMX' AND nama_satuan = '" + name + "'"));
  }
  // "name:factor:buy:sell" of the drug's units by id.
  std::string unit_rows(const std::string& id = "AMX") {
    // Ordering by id makes the text show reuse as well as content: an updated unit keeps its
    // place, and a newly inserted one comes last. A retired unit shows as 0:0.
    return q("SELECT GROUP_CONCAT(CONCAT(nama_satuan, ':', faktor_kali, ':', apakah_satuan_beli, ':', "
             "apakah_satuan_jual) ORDER BY id_satuan SEPARATOR ' ') FROM satuan_obat WHERE id_obat = '" +
             id + "'");
  }
};

json unit(const std::string& nama, int faktor, bool beli, json extra = json::object()) {
  // The general price of 150 is what tiers without a usable price of their own fall back to in the
  // expectations below.
  json u{{"nama_satuan", nama}, {"faktor_kali", faktor}, {"harga_beli", 100}, {"harga_umum", 150},
         {"apakah_satuan_beli", beli}};
  // Extra keys are applied last, so they can replace a value set above as well as add one.
  for (auto& [k, v] : extra.items()) u[k] = v;
  return u;
}

TEST_F(ObatTulisRoutes, CreationStoresTheDrugItsLinksUnitsAndTierPrices) {
  // The input is untidy on purpose of the checks below: blanks around code and names, a repeated
  // indication, an empty shelf and barcode, and tier prices of 0 and -4.
  auto r = create(json{{"id_obat", "  PCT-1 "},
                       {"nama_obat", " Parasetamol "},
                       {"satuan_dasar", "Tablet"},
                       {"stok_minimal", 5},
                       {"lokasi_rak", ""},
                       {"id_indikasi_list", {3, 3, 5}},
                       {"satuan_list",
                        {unit(" Tablet ", 1, true, {{"barcode", ""}, {"harga_grosir", 0}, {"harga_mitra", -4}}),
                         unit("Strip", 10, false, {{"harga_karyawan", 120}})}}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, envelope(kObatBaru, true));
  // IFNULL is needed because CONCAT_WS would drop a NULL and shift the text. Fields not sent take
  // their defaults, such as a margin of 25. An empty shelf stays an empty string, and the default
  // purchase unit stays NULL although Tablet carries the purchase flag.
  EXPECT_EQ(q("SELECT CONCAT_WS('|', id_obat, nama_obat, stok_sekarang, status_aktif, margin_jual_persen, "
              "kondisi_penyimpanan, lokasi_rak, IFNULL(kandungan_zat_aktif, 'NULL'), "
              "IFNULL(id_satuan_beli_default, 'NULL')) FROM obat"),
            "PCT-1|Parasetamol|0.0000|1|25.00|suhu_ruang||NULL|NULL");
  // The indication 3 was sent twice and is linked once.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(id_indikasi ORDER BY id_indikasi) FROM obat_indikasi WHERE id_obat = 'PCT-1'"),
            "3,5");
  // An empty barcode is stored as an empty string, while one left out is NULL.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(CONCAT(nama_satuan, ':', IFNULL(barcode, 'NULL')) ORDER BY id_satuan) FROM "
              "satuan_obat WHERE id_obat = 'PCT-1'"),
            "Tablet:,Strip:NULL");
  // UMUM, GROSIR, MITRA, KARYAWAN: 0 kept, a negative price takes the general one.
  EXPECT_EQ(q("SELECT GROUP_CONCAT(CONCAT(s.nama_satuan, '/', h.id_jenis_harga, '=', h.harga_jual) "
              "ORDER BY s.id_satuan, FIELD(h.id_jenis_harga, 'UMUM', 'GROSIR', 'MITRA', 'KARYAWAN')) FROM "
              "harga_satuan_obat h JOIN satuan_obat s ON s.id_satuan = h.id_satuan"),
            "Tablet/UMUM=150.00,Tablet/GROSIR=0.00,Tablet/MITRA=150.00,Tablet/KARYAWAN=150.00,"
            "Strip/UMUM=150.00,Strip/GROSIR=150.00,Strip/MITRA=150.00,Strip/KARYAWAN=120.00");

  // The trimmed code is the drug's code everywhere.
  EXPECT_EQ(call("DELETE", "/api/inventori/obat/PCT-1", std::nullopt, "apoteker").status, 200);
}

TEST_F(ObatTulisRoutes, CreationRefusalsWriteNothing) {
  seed_amox();
  const std::string before = unit_rows();
  struct Case {
    const char* name;
    json body;
    std::string role;
    int status;
    std::string answer;
  };
  // A valid unit list, so that the refusal in the first three cases can come only from the role or
  // the blank field.
  const json ok_units = {unit("Tablet", 1, true)};
  // The blank code is reported before the blank name. The store room role gets as far as the field
  // checks here, whereas an update by the same role is refused outright.
  const std::vector<Case> cases = {
      {"cashier", {{"id_obat", "X"}, {"nama_obat", "X"}, {"satuan_dasar", "T"}, {"stok_minimal", 0},
                   {"satuan_list", ok_units}}, "kasir", 403, gate("kasir")},
      {"blank code before blank name", {{"id_obat", " "}, {"nama_obat", " "}, {"satuan_dasar", "T"},
                                        {"stok_minimal", 0}, {"satuan_list", ok_units}}, "gudang", 400,
       envelope("Kode obat wajib diisi")},
      {"blank name", {{"id_obat", "X"}, {"nama_obat", "\t"}, {"satuan_dasar", "T"}, {"stok_minimal", 0},
                      {"satuan_list", ok_units}}, "gudang", 400, envelope("Nama obat wajib diisi")},
      {"unit rule", {{"id_obat", "X"}, {"nama_obat", "X"}, {"satuan_dasar", "T"}, {"stok_minimal", 0},
                     {"satuan_list", json::array()}}, "pemilik", 400,
       envelope("Minimal 1 satuan kemasan obat harus didaftarkan")},
  };
  for (const auto& c : cases) {
    auto r = create(c.body, c.role);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.body, c.answer) << c.name;
  }
  // An existing code: the database refuses, nothing of the second creation stays.
  auto dup = create({{"id_obat", "AMX"}, {"nama_obat", "Lain"}, {"satuan_dasar", "T"}, {"stok_minimal", 0},
                     {"satuan_list", {unit("Kapsul", 1, true)}}});
  EXPECT_EQ(dup.status, 400);
  EXPECT_NE(dup.body.find("Duplicate"), std::string::npos) << dup.body;
  EXPECT_EQ(unit_rows(), before);
  EXPECT_EQ(q("SELECT COUNT(*) FROM obat"), "1");
  EXPECT_EQ(q("SELECT COUNT(*) FROM satuan_obat"), "3");
  // Still the 3 units times 4 tiers of the seeded drug; the refused Kapsul left neither a unit nor
  // prices.
  EXPECT_EQ(q("SELECT COUNT(*) FROM harga_satuan_obat"), "12");
}

TEST_F(ObatTulisRoutes, UpdateOfTheRowAndItsRefusals) {
  seed_amox();
  // Gives the optional columns values first, so that the update shows which of them survive when
  // they are not sent.
  db->exec("UPDATE obat SET lokasi_rak = 'R1', kandungan_zat_aktif = 'amox', id_kategori = 4 WHERE id_obat = 'AMX'");
  auto r = update("AMX", {{"nama_obat", "  Amoksisilin 500 "}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, envelope("Data master obat AMX berhasil diperbarui", true));
  // Fields left out are treated in two ways: the category and the minimum stock keep their values,
  // while the shelf and the active substance become NULL.
  EXPECT_EQ(q("SELECT CONCAT_WS('|', nama_obat, id_kategori, IFNULL(lokasi_rak, 'NULL'), "
              "IFNULL(kandungan_zat_aktif, 'NULL'), stok_minimal) FROM obat"),
            "Amoksisilin 500|4|NULL|NULL|10.0000");

  const std::string before = unit_rows();
  struct Case {
    const char* name;
    std::string id;
    json body;
    std::string role;
    int status;
    std::string answer;
  };
  // The order of checks matters again: the role, then the code in the path, then the fields, with
  // negative stock before negative margin. The unknown drug is sent with links and units, so a
  // write made before the drug was found would show up afterwards.
  const std::vector<Case> cases = {
      {"store room", "AMX", {{"nama_obat", "A"}}, "gudang", 403, gate("gudang")},
      {"blank path id", "%20", {{"nama_obat", " "}}, "apoteker", 400, envelope("Kode obat tidak boleh kosong")},
      {"negative stock first", "AMX", {{"nama_obat", "A"}, {"stok_minimal", -0.5}, {"margin_jual_persen", -1}},
       "apoteker", 400, envelope("Stok minimal tidak boleh bernilai negatif")},
      {"negative margin", "AMX", {{"nama_obat", "A"}, {"margin_jual_persen", -1}}, "apoteker", 400,
       envelope("Target margin penjualan tidak boleh bernilai negatif")},
      {"unknown drug writes nothing", "NOPE",
       {{"nama_obat", "A"}, {"id_indikasi_list", {1}}, {"satuan_list", {unit("Tablet", 1, true)}}}, "pemilik", 404,
       envelope("Obat dengan ID NOPE tidak ditemukan")},
      {"purchase unit of another drug", "AMX", {{"nama_obat", "Baru"}, {"id_satuan_beli_default", 999}}, "pemilik",
       400, envelope("Satuan beli default 999 bukan kemasan obat ini")},
  };
  for (const auto& c : cases) {
    auto res = update(c.id, c.body, c.role);
    EXPECT_EQ(res.status, c.status) << c.name;
    EXPECT_EQ(res.body, c.answer) << c.name;
  }
  // The case with unit 999 sent the name Baru along with it. The old name shows that a bad
  // purchase unit undoes the whole update.
  EXPECT_EQ(q("SELECT nama_obat FROM obat WHERE id_obat = 'AMX'"), "Amoksisilin 500") << "rolled back";
  EXPECT_EQ(unit_rows(), before);
  // Guards the unknown drug's indication 1, which must not have been linked.
  EXPECT_EQ(q("SELECT COUNT(*) FROM obat_indikasi"), "0");

  // The purchase unit may be one of the drug's own units.
  const int strip = unit_id("Strip");
  // Strip is accepted although its own purchase flag is off; what counts is that the unit belongs
  // to this drug.
  auto own = update("AMX", {{"nama_obat", "A"}, {"id_satuan_beli_default", strip}});
  EXPECT_EQ(own.status, 200) << own.body;
  EXPECT_EQ(q("SELECT id_satuan_beli_default FROM obat"), std::to_string(strip));
}

TEST_F(ObatTulisRoutes, UnitReconciliation) {
  seed_amox();
  const int tablet = unit_id("Tablet"), strip = unit_id("Strip"), box = unit_id("Box");
  // Strip was sold in; Box is the default purchase unit; a retired Blister stays from before.
  db->exec("INSERT INTO detail_penjualan (nomor_nota, id_obat, id_satuan, id_batch, jumlah, faktor_kali, "
           "jumlah_satuan_dasar, harga_satuan, subtotal) VALUES ('NOT-1', 'AMX', " +
           std::to_string(strip) + ", 1, 1, 10, 10, 1000, 1000)");
  db->exec("UPDATE obat SET id_satuan_beli_default = " + std::to_string(box));
  // Inserted directly with both flags off, which is how a retired unit looks, and without any tier
  // prices.
  db->exec("INSERT INTO satuan_obat (id_obat, nama_satuan, faktor_kali, harga_beli, apakah_satuan_beli, "
           "apakah_satuan_jual) VALUES ('AMX', 'Blister', 5, 1, 0, 0)");
  const int blister = unit_id("Blister");
  db->exec("INSERT INTO satuan_obat (id_obat, nama_satuan, faktor_kali, harga_beli, apakah_satuan_beli, "
           "apakah_satuan_jual) VALUES ('LAIN', 'Kapsul', 1, 1, 1, 1)");
  // This id belongs to another drug. It is sent below for Sachet, and the row behind it must not
  // be touched.
  const int foreign = std::stoi(q("SELECT id_satuan FROM satuan_obat WHERE id_obat = 'LAIN'"));
  // Set on one tier of Tablet only, to show that rewriting a price does not reset the discount
  // beside it.
  db->exec("UPDATE harga_satuan_obat SET diskon_maksimal_persen = 7.5 WHERE id_jenis_harga = 'GROSIR' AND "
           "id_satuan = " + std::to_string(tablet));

  // Tablet by id (renamed); "blister" by folded name revives the retired unit; a foreign
  // id falls back to the name and is inserted as Sachet; Strip and Box are left out.
  auto r = update("AMX", {{"nama_obat", "Amoksisilin"},
                          {"satuan_list",
                           {unit(" Tab ", 1, true, {{"id_satuan", tablet}, {"harga_grosir", 0}}),
                            unit("blister", 5, false),
                            unit("Sachet", 2, false, {{"id_satuan", foreign}})}}});
  ASSERT_EQ(r.status, 200) << r.body;
  const int sachet = std::stoi(q("SELECT id_satuan FROM satuan_obat WHERE nama_satuan = 'Sachet'"));
  // The first and fourth places show that Tab and blister are the old rows under their new
  // spelling. Strip is kept as 0:0 because of the sale, and Box because it was the drug's default
  // purchase unit when the update began.
  EXPECT_EQ(unit_rows(), "Tab:1:1:1 Strip:10:0:0 Box:100:0:0 blister:5:0:1 Sachet:2:0:1");
  // A higher id than the foreign one shows that Sachet became a new row and did not take over the
  // id it was sent with.
  EXPECT_GT(sachet, foreign);
  EXPECT_EQ(q("SELECT nama_satuan FROM satuan_obat WHERE id_satuan = " + std::to_string(foreign)), "Kapsul");
  // The default pointed at Box, which this update retired, so the reference is cleared. That is
  // what allows Box to be deleted by the next update.
  EXPECT_EQ(q("SELECT IFNULL(id_satuan_beli_default, 'NULL') FROM obat WHERE id_obat = 'AMX'"), "NULL");
  // Tier prices: a GROSIR of 0 takes the general price; an existing row keeps its discount.
  EXPECT_EQ(q("SELECT CONCAT(harga_jual, '/', diskon_maksimal_persen) FROM harga_satuan_obat WHERE "
              "id_jenis_harga = 'GROSIR' AND id_satuan = " + std::to_string(tablet)),
            "150.00/7.50");
  // Blister had no prices before, so the update must add the missing tier rows and not merely
  // change existing ones.
  EXPECT_EQ(q("SELECT COUNT(*) FROM harga_satuan_obat WHERE id_satuan = " + std::to_string(blister)), "4");

  // Leaving out units nobody refers to deletes them with their prices: Box too, now that
  // it is nobody's purchase unit; the sold-in Strip stays retired.
  auto r2 = update("AMX", {{"nama_obat", "Amoksisilin"},
                           {"satuan_list", {unit("Tab", 1, true, {{"id_satuan", tablet}})}}});
  ASSERT_EQ(r2.status, 200) << r2.body;
  EXPECT_EQ(unit_rows(), "Tab:1:1:1 Strip:10:0:0");
  // The prices have to go with their units, or rows would remain that belong to no unit.
  EXPECT_EQ(q("SELECT COUNT(*) FROM harga_satuan_obat WHERE id_satuan IN (" + std::to_string(blister) + ", " +
              std::to_string(sachet) + ")"),
            "0");
}

TEST_F(ObatTulisRoutes, AStoredUnitIsClaimedByOneElement) {
  seed_amox();
  const int strip = unit_id("Strip");
  // The element naming Strip's id claims it first; "STRIP" then finds its unit taken and
  // is added, and the old Box, left unclaimed, goes. No element overwrites another's values.
  auto r = update("AMX", {{"nama_obat", "Amoksisilin"},
                          {"satuan_list",
                           {unit("Tablet", 1, true), unit("STRIP", 12, false),
                            unit("Box", 100, false, {{"id_satuan", strip}})}}});
  ASSERT_EQ(r.status, 200) << r.body;
  // Box comes second because it sits in the old Strip row, and STRIP with factor 12 comes last as
  // a new row.
  EXPECT_EQ(unit_rows(), "Tablet:1:1:1 Box:100:0:1 STRIP:12:0:1");
  EXPECT_EQ(unit_id("Box"), strip);
  EXPECT_EQ(q("SELECT COUNT(*) FROM satuan_obat WHERE apakah_satuan_beli = 1 AND id_obat = 'AMX'"), "1");
}

TEST_F(ObatTulisRoutes, DeactivationAndReactivation) {
  seed_amox();
  struct Case {
    const char* method;
    std::string path;
    std::optional<std::string> role;
    int status;
    std::string answer;
  };
  // The cases run in order on one drug. A second deactivation succeeds like the first. With a
  // blank code the login is checked first, then the role, and only then the code, which here is
  // answered with 500 where an update answers 400. Reactivation finds AMX despite the blanks
  // around it, but the message repeats the path's spelling with them.
  const std::vector<Case> cases = {
      {"DELETE", "/api/inventori/obat/AMX", "apoteker", 200,
       envelope("Master obat AMX berhasil dinonaktifkan (diarsipkan)", true)},
      {"DELETE", "/api/inventori/obat/AMX", "pemilik", 200,
       envelope("Master obat AMX berhasil dinonaktifkan (diarsipkan)", true)},
      {"DELETE", "/api/inventori/obat/NOPE", "pemilik", 404, envelope("Obat dengan ID NOPE tidak ditemukan")},
      {"DELETE", "/api/inventori/obat/%20%09", std::nullopt, 401,
       envelope("Sesi login tidak ditemukan. Silakan login terlebih dahulu.")},
      {"DELETE", "/api/inventori/obat/%20%09", "gudang", 403, gate("gudang")},
      {"DELETE", "/api/inventori/obat/%20%09", "pemilik", 500, envelope("Kode obat tidak boleh kosong")},
      {"POST", "/api/inventori/obat/%20AMX%20/aktifkan", "apoteker", 200,
       envelope("Master obat  AMX  berhasil diaktifkan kembali", true)},
  };
  for (const auto& c : cases) {
    auto r = call(c.method, c.path, std::nullopt, c.role);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(r.body, c.answer) << c.method << " " << c.path;
  }
  // The drug was deactivated by the first cases, so the 1 comes from the reactivation at the end.
  EXPECT_EQ(q("SELECT status_aktif FROM obat WHERE id_obat = 'AMX'"), "1");
}

TEST_F(ObatTulisRoutes, ConcurrentUpdatesAddOneNewUnit) {
  seed_amox();
  const int tablet = unit_id("Tablet");
  for (int round = 0; round < 5; ++round) {
    // Each round must start without Kaplet, so that the four updates compete to add it. The prices
    // go first because they are found through the unit's name.
    db->exec("DELETE h FROM harga_satuan_obat h JOIN satuan_obat s ON s.id_satuan = h.id_satuan WHERE "
             "s.nama_satuan = 'Kaplet'; DELETE FROM satuan_obat WHERE nama_satuan = 'Kaplet'");
    // The purchase flag moves from Tablet to Kaplet, so the updates compete over the flag as well
    // as over the new unit.
    const json body = {{"nama_obat", "Amoksisilin"},
                       {"satuan_list",
                        {unit("Tablet", 1, false, {{"id_satuan", tablet}}), unit("Kaplet", 6, true)}}};
    std::vector<std::future<HttpResponse>> all;
    // The async policy gives each update a thread of its own; with the default policy they might
    // run one after another inside get(). The body is captured by reference, which holds because
    // the futures are collected within the same round.
    for (int i = 0; i < 4; ++i) all.push_back(std::async(std::launch::async, [&] { return update("AMX", body); }));
    for (auto& f : all) {
      auto r = f.get();
      EXPECT_EQ(r.status, 200) << r.body;
    }
    // The update that adds Kaplet must be seen by the other three, which then match it by name and
    // do not insert it again.
    EXPECT_EQ(q("SELECT COUNT(*) FROM satuan_obat WHERE id_obat = 'AMX' AND nama_satuan = 'Kaplet'"), "1");
    // Exactly one purchase unit must remain, as the unit-list rules require.
    EXPECT_EQ(q("SELECT COUNT(*) FROM satuan_obat WHERE id_obat = 'AMX' AND apakah_satuan_beli = 1"), "1");
  }
}

}  // namespace

namespace {

// A drug code matched by the database (letter case, trailing blanks) is written as
// stored; the answer keeps the path's spelling.
TEST_F(ObatTulisRoutes, KeysMatchedAsStoredAreWrittenAsStored) {
  ASSERT_EQ(create(json{{"id_obat", "NA1"},
                        {"nama_obat", "Natrium"},
                        {"satuan_dasar", "Tablet"},
                        {"stok_minimal", 0},
                        {"satuan_list", {unit("Tablet", 1, true)}}})
                .status,
            200);
  struct Case {
    std::string path;  // as sent, percent-encoded
    std::string shown;
  };
  // The stored code is NA1 throughout. The first three paths reach it by another letter case or a
  // trailing blank, and the last is the exact spelling for comparison.
  const std::vector<Case> cases = {{"na1", "na1"}, {"Na1", "Na1"}, {"NA1%20", "NA1 "}, {"NA1", "NA1"}};
  int round = 0;
  for (const auto& c : cases) {
    ++round;
    SCOPED_TRACE(c.path);
    // Each round adds a unit and changes the links, so every kind of row is written again.
    auto r = update(c.path, {{"nama_obat", "Natrium " + std::to_string(round)},
                             {"id_indikasi_list", {round, round + 10}},
                             {"satuan_list", {unit("Tablet", 1, true), unit("Strip" + std::to_string(round), 10, false)}}});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body, envelope("Data master obat " + c.shown + " berhasil diperbarui", true));
    EXPECT_EQ(q("SELECT nama_obat FROM obat"), "Natrium " + std::to_string(round));
    // BINARY compares byte by byte. Without it a link stored as na1 would match too, and the
    // mistake would go unseen.
    EXPECT_EQ(q("SELECT GROUP_CONCAT(id_indikasi ORDER BY id_indikasi) FROM obat_indikasi WHERE BINARY id_obat = 'NA1'"),
              std::to_string(round) + "," + std::to_string(round + 10));
    EXPECT_EQ(unit_rows("NA1"), "Tablet:1:1:1 Strip" + std::to_string(round) + ":10:0:1");
    // Looks for the opposite in each table the update writes: a row whose code differs from NA1 in
    // any byte.
    for (const char* t : {"obat", "obat_indikasi", "satuan_obat"})
      EXPECT_EQ(q(std::string("SELECT COUNT(*) FROM ") + t + " WHERE BINARY id_obat <> 'NA1'"), "0") << t;
  }
  // A leading blank is part of the key: no drug has it.
  auto r = update("%20NA1", {{"nama_obat", "X"}});
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, envelope("Obat dengan ID  NA1 tidak ditemukan"));

  // Each entry holds the method, the path, the expected active flag and the message. The flag goes
  // 0, 1, 0, so each call has to change the stored row to pass; a call that matched nothing would
  // leave the previous value.
  const std::vector<std::tuple<std::string, std::string, std::string, std::string>> status_cases = {
      {"DELETE", "/api/inventori/obat/na1", "0", "Master obat na1 berhasil dinonaktifkan (diarsipkan)"},
      {"POST", "/api/inventori/obat/nA1%20/aktifkan", "1", "Master obat nA1  berhasil diaktifkan kembali"},
      {"DELETE", "/api/inventori/obat/NA1%20%20", "0", "Master obat NA1   berhasil dinonaktifkan (diarsipkan)"},
  };
  for (const auto& [method, path, status, pesan] : status_cases) {
    auto res = call(method, path, std::nullopt, "pemilik");
    EXPECT_EQ(res.status, 200) << path << res.body;
    EXPECT_EQ(res.body, envelope(pesan, true)) << path;
    // The comparison is again by bytes, so the flag is read from the row under its original
    // spelling.
    EXPECT_EQ(q("SELECT status_aktif FROM obat WHERE BINARY id_obat = 'NA1'"), status) << path;
  }
}

}  // namespace

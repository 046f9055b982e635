// Drug master import: the body reader, the preview's verdicts, the execution's stored
// rows, its all-or-nothing writing, and executions at the same time.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "json/reader.hpp"
#include "service/impor_obat_service.hpp"
#include "support_app/route_test.hpp"

namespace zv = zenvaro;
using nlohmann::json;
using zv::testing::HttpResponse;

namespace {

constexpr const char* kPreview = "/api/inventori/import/preview";
constexpr const char* kEksekusi = "/api/inventori/import/eksekusi";

// A row with the four required keys and `extra`.
json row(const std::string& nama, json extra = json::object(), double beli = 1000, double jual = 1500) {
  json r{{"nama_obat", nama}, {"satuan_dasar", "Tablet"}, {"harga_beli_dasar", beli}, {"harga_jual_umum", jual}};
  for (auto& [k, v] : extra.items()) r[k] = v;
  return r;
}

// A row that maps its class and category (of the fixture's lists).
json mapped(const std::string& nama, json extra = json::object(), double beli = 1000, double jual = 1500) {
  json e{{"kategori", "Vitamin"}, {"golongan_bpom", "Obat Keras"}};
  for (auto& [k, v] : extra.items()) e[k] = v;
  return row(nama, e, beli, jual);
}

// Tests send a request through preview or eksekusi and then read the tables through q. As q hands
// back one value as text, a list of rows is folded into a single string by GROUP_CONCAT, and
// expected decimals carry the column's scale, as in "3800.00".
class ImporObatRoutes : public zv::testing::RouteTest {
 protected:
  std::string q(const std::string& sql) { return db->query_value(sql); }

  HttpResponse preview(const json& items, const std::string& role = "apoteker") {
    return call("POST", kPreview, json{{"items", items}}.dump(), role);
  }
  HttpResponse eksekusi(const json& items, const std::string& role = "apoteker") {
    return call("POST", kEksekusi, json{{"items", items}}.dump(), role);
  }
  // "UMUM/GROSIR/MITRA/KARYAWAN" of a unit.
  std::string prices(const std::string& id_satuan) {
    // FIELD fixes the order of the tiers, which would otherwise depend on how the rows are read.
    // The id is joined to the query without quotes, so it must be the number that unit_id returns.
    return q("SELECT GROUP_CONCAT(harga_jual ORDER BY FIELD(id_jenis_harga, 'UMUM', 'GROSIR', 'MITRA', "
             "'KARYAWAN') SEPARATOR '/') FROM harga_satuan_obat WHERE id_satuan = " +
             id_satuan);
  }
  // "name:factor:buy price:barcode:purchase:sale" of each unit of the drug, by id.
  std::string units(const std::string& id_obat) {
    // CONCAT_WS leaves out NULL arguments, so without IFNULL a unit with no barcode would lose a
    // position and its flags would slide into the barcode's place. Ordering by id puts the base
    // unit first, as it is stored before the outer one.
    return q("SELECT GROUP_CONCAT(CONCAT_WS(':', nama_satuan, faktor_kali, harga_beli, IFNULL(barcode, 'NULL'), "
             "apakah_satuan_beli, apakah_satuan_jual) ORDER BY id_satuan SEPARATOR ' | ') FROM satuan_obat WHERE "
             "id_obat = '" + id_obat + "'");
  }
  // nth counts from 0 in id order: 0 is the base unit and 1 the outer unit, if the drug has one.
  // This rests on the base unit getting the lower id, which the test with six hundred rows checks.
  std::string unit_id(const std::string& id_obat, int nth) {
    return q("SELECT id_satuan FROM satuan_obat WHERE id_obat = '" + id_obat + "' ORDER BY id_satuan LIMIT 1 OFFSET " +
             std::to_string(nth));
  }
};

// --- reading the body and the gate ------------------------------------------------

TEST_F(ImporObatRoutes, BodiesThatDoNotFitAreRefusedBeforeTheGuard) {
  constexpr std::string_view kAwal = "Failed to deserialize the JSON body into the target type: ";
  const std::string ok = row("A").dump();
  struct Case {
    std::string body;
    int status;
    std::string where;  // the place the 422 text names first, "" for the 400
  };
  // The two good rows ahead of the bad one show that the index counts from 0 and names the failing
  // row. 10.0 is dumped with its fraction and is refused as a factor although its value is whole,
  // and 2147483648 is one more than a signed 32-bit integer holds. The repeated key is written as
  // raw text because a json object cannot hold the same key twice.
  const std::vector<Case> cases = {
      {"{", 400, ""},
      {"{}", 422, ""},
      {R"({"items":null})", 422, "items"},
      {R"({"items":[)" + ok + "," + ok + "," + row("C", {{"harga_beli_dasar", "15000"}}).dump() + "]}", 422,
       "items[2].harga_beli_dasar"},
      {R"({"items":[)" + row("A", {{"barcode_dasar", 899}}).dump() + "]}", 422, "items[0].barcode_dasar"},
      {R"({"items":[)" + row("A", {{"faktor_kali_besar", 10.0}}).dump() + "]}", 422, "items[0].faktor_kali_besar"},
      {R"({"items":[)" + row("A", {{"faktor_kali_besar", "10"}}).dump() + "]}", 422, "items[0].faktor_kali_besar"},
      {R"({"items":[)" + row("A", {{"faktor_kali_besar", 2147483648LL}}).dump() + "]}", 422,
       "items[0].faktor_kali_besar"},
      {R"({"items":[)" + row("A", {{"nama_obat", nullptr}}).dump() + "]}", 422, "items[0].nama_obat"},
      {R"({"items":[{"nama_obat":"A","nama_obat":"B","satuan_dasar":"T","harga_beli_dasar":1,"harga_jual_umum":1}]})",
       422, "items[0]"},
  };
  for (const auto& c : cases)
    for (const char* path : {kPreview, kEksekusi}) {
      // Without a token a guard that ran first would answer 401, so getting 400 or 422 here proves
      // that the body is read before the caller is checked.
      auto r = call("POST", path, c.body);  // no token
      EXPECT_EQ(r.status, c.status) << path << " " << c.body;
      if (c.status == 422) {
        EXPECT_TRUE(r.body.starts_with(kAwal)) << r.body;
        // Compares just as many characters as `where` has, so the rest of the message is free to
        // vary. For the body {} the expected place is empty and the check on the opening words is
        // the one that counts.
        EXPECT_EQ(r.body.substr(kAwal.size(), c.where.size()), c.where) << r.body;
      }
    }
  // What the reader accepts: the digits of a barcode as a string, factors -1 and 0, an
  // empty name, keys it does not know.
  const json accepted = {row("A", {{"barcode_dasar", "899"}, {"faktor_kali_besar", -1}}),
                         row("", {{"faktor_kali_besar", 0}, {"harga_jual_box_grosir", {{"x", 1}}}})};
  // The same list is sent twice: 401 without a token shows that the reader let it through to the
  // guard, and 200 with a role shows that the preview takes it too. Odd values such as a factor of
  // -1 are left to the preview's verdicts.
  EXPECT_EQ(call("POST", kPreview, json{{"items", accepted}}.dump()).status, 401);
  EXPECT_EQ(preview(accepted).status, 200);

  for (const char* role : {"kasir", "gudang"})
    for (const char* path : {kPreview, kEksekusi}) {
      // The body has to be well formed here, since a reader error would answer before the role is
      // looked at and hide the 403.
      auto r = call("POST", path, json{{"items", {row("A")}}}.dump(), role);
      EXPECT_EQ(r.status, 403) << role;
      EXPECT_EQ(r.body, gate(role));
    }
  for (const char* role : {"admin", "apoteker", "asisten_apoteker", "pemilik"})
    EXPECT_EQ(preview(json::array(), role).status, 200) << role;
  // Neither the refused requests nor the accepted previews may have stored a drug.
  EXPECT_EQ(q("SELECT COUNT(*) FROM obat"), "0");
}

TEST_F(ImporObatRoutes, EmptyListsAndAMinimalRow) {
  auto p = preview(json::array());
  EXPECT_EQ(p.status, 200);
  // Compared as text, which also fixes the alphabetical order of the keys and the absence of
  // blanks. An empty list is a normal answer for the preview, while the execution below treats it
  // as an error.
  EXPECT_EQ(p.body,
            R"({"data":{"items":[],"total_baris":0,"total_error":0,"total_peringatan":0,"total_valid":0},"success":true})");

  auto e = eksekusi(json::array());
  EXPECT_EQ(e.status, 500);
  EXPECT_EQ(e.body, envelope("Gagal mengeksekusi impor obat: Daftar obat yang akan diimpor kosong"));

  // All 21 keys, the ones not given null unless the preview filled them in.
  auto one = preview(json::array({row("Asam Folat")}));
  ASSERT_EQ(one.status, 200) << one.body;
  // The preview fills in two fields: the code, OBT-0001 because the table is empty, and the
  // margin, (1500 - 1000) / 1000 = 50 percent.
  EXPECT_EQ(json::parse(one.body)["data"]["items"][0]["data"],
            json::parse(R"({"aturan_pakai_default":null,"barcode_besar":null,"barcode_dasar":null,
              "faktor_kali_besar":null,"golongan_bpom":null,"harga_beli_dasar":1000.0,"harga_jual_box_umum":null,
              "harga_jual_grosir":null,"harga_jual_karyawan":null,"harga_jual_mitra":null,"harga_jual_umum":1500.0,
              "indikasi_singkat":null,"kandungan_zat_aktif":null,"kategori":null,"kode_obat":"OBT-0001",
              "lokasi_rak":null,"margin_persen":50.0,"nama_obat":"Asam Folat","satuan_besar":null,"satuan_dasar":"Tablet",
              "stok_minimal":null})"));
  // The json comparison above treats 1000 and 1000.0 as equal, so the fraction in the written
  // number has to be looked for in the text.
  EXPECT_NE(one.body.find(R"("harga_beli_dasar":1000.0,)"), std::string::npos) << one.body;
}

// --- preview ----------------------------------------------------------------------

TEST_F(ImporObatRoutes, PreviewJudgesEachRowInTheOrderOfItsRules) {
  // A deactivated drug whose stored name and barcode carry blanks other than spaces.
  db->exec("INSERT INTO obat (id_obat, nama_obat, satuan_dasar, status_aktif) VALUES "
           "('OBT-0041', '\xc2\xa0Paracetamol\t', 'Tablet', 0);"
           "INSERT INTO satuan_obat (id_obat, nama_satuan, barcode) VALUES ('OBT-0041', 'Tablet', '\tBC-REG ');"
           "INSERT INTO kategori_obat (nama_kategori) VALUES ('Vitamin');");
  const std::string vitamin = q("SELECT id_kategori FROM kategori_obat WHERE nama_kategori = 'Vitamin'");
  const std::string keras = q("SELECT id_golongan FROM golongan_obat WHERE nama_golongan = 'Obat Keras'");

  // `data` holds just the fields worth checking for that case, and an empty one checks none.
  // `pesan` is compared whole, so a missing, extra or reordered message fails.
  struct Case {
    json row;
    std::string status;
    std::vector<std::string> pesan;
    json data;  // fields of the completed row to check
  };
  // The order of the rows is part of the test, because names and barcodes are compared with those
  // of earlier rows. " amoxicillin" is a duplicate of row 3 although that row is itself an error,
  // and "BC-1" on a box clashes with " BC-1 " from the row just before it. Names and codes ignore
  // case, but barcodes do not: "bc-reg" passes beside the stored BC-REG. An outer barcode on a row
  // without an outer unit is not compared at all.
  const std::vector<Case> cases = {
      {mapped("Vitamin C", {{"kategori", "vitamin"}, {"golongan_bpom", "Keras"}}), "valid", {"Semua data valid"},
       {{"kode_obat", "OBT-0042"}, {"margin_persen", 50.0}, {"harga_jual_umum", 1500.0}}},
      {mapped("paracetamol "), "error", {"Nama obat 'paracetamol' sudah ada di database"}, {}},
      {mapped("Amoxicillin", {}, -5, 100), "error", {"Harga beli dasar tidak boleh bernilai negatif"},
       {{"margin_persen", nullptr}}},
      {mapped(" amoxicillin"), "error", {"Nama obat 'amoxicillin' duplikat di dalam file ini"}, {}},
      {mapped(" ", {{"satuan_dasar", "\t"}}, 0, 0), "error",
       {"Nama obat wajib diisi", "Satuan dasar/terkecil wajib diisi (misal: Tablet, Botol)",
        "Harga jual umum dasar harus lebih dari Rp 0"},
       {{"harga_jual_umum", 0.0}}},
      {mapped("Otomatis", {{"margin_persen", 10}}, 1000, 0), "warning",
       {"Harga jual umum dihitung otomatis dari HPP + target margin 10%: Rp 1100"},
       {{"harga_jual_umum", 1100.0}, {"margin_persen", 10.0}}},
      {mapped("Otomatis Bawaan", {}, 1000, -1), "warning",
       {"Harga jual umum dihitung otomatis dari HPP + target margin 25%: Rp 1300"},
       {{"harga_jual_umum", 1300.0}, {"margin_persen", 25.0}}},
      {mapped("Rugi", {}, 1000, 900.5), "warning",
       {"Harga jual umum (Rp 900.5) lebih rendah dari harga beli (Rp 1000) - potensi rugi"},
       {{"margin_persen", -10.0}, {"harga_jual_umum", 900.5}}},
      {mapped("Margin Ganjil", {}, 1000, 1255), "valid", {"Semua data valid"}, {{"margin_persen", 26.0}}},
      {mapped("Box Tanpa Isi", {{"satuan_besar", " Box "}}), "error",
       {"Satuan besar 'Box' harus memiliki faktor kali minimal 1 (isi per satuan besar)"}, {}},
      {mapped("Sama Sepuluh", {{"satuan_dasar", "tablet"}, {"satuan_besar", "TABLET"}, {"faktor_kali_besar", 10}}),
       "error", {"Nama satuan besar 'TABLET' tidak boleh sama dengan satuan dasar 'tablet'"}, {}},
      {mapped("Sama Satu", {{"satuan_dasar", "tablet"}, {"satuan_besar", "TABLET"}, {"faktor_kali_besar", 1}}),
       "warning", {"Satuan besar 'TABLET' sama dengan satuan dasar 'tablet' (isi 1), kemasan tambahan diabaikan"}, {}},
      {mapped("Strip Satu", {{"satuan_besar", "Strip"}, {"faktor_kali_besar", 1}}), "warning",
       {"Kemasan luar 1:1 terdeteksi (1 Strip = 1 Tablet), didukung penuh"}, {}},
      {mapped("Barcode Satu", {{"barcode_dasar", " BC-1 "}}), "valid", {"Semua data valid"},
       {{"barcode_dasar", " BC-1 "}}},
      {mapped("Box Barcode Sama", {{"satuan_besar", "Box"}, {"faktor_kali_besar", 10}, {"barcode_besar", "BC-1"}}),
       "error", {"Barcode besar 'BC-1' duplikat di dalam file ini"}, {}},
      {mapped("Barcode Besar Tanpa Box", {{"barcode_besar", "BC-1"}}), "valid", {"Semua data valid"}, {}},
      {mapped("Barcode Beda Huruf", {{"barcode_dasar", "bc-reg"}}), "valid", {"Semua data valid"}, {}},
      {mapped("Barcode Terdaftar", {{"barcode_dasar", "BC-REG"}}), "error",
       {"Barcode 'BC-REG' sudah terdaftar di obat lain dalam database"}, {}},
      {mapped("Box Barcode Terdaftar", {{"satuan_besar", "Box"}, {"faktor_kali_besar", 2}, {"barcode_besar", "BC-REG"}}),
       "error", {"Barcode besar 'BC-REG' sudah terdaftar di database"}, {}},
      {mapped("Teks Kosong", {{"kategori", ""}, {"golongan_bpom", ""}}), "warning",
       {"Golongan BPOM '' tidak dikenali, akan diatur ke default",
        "Kategori '' belum ada di database, akan otomatis dibuat"},
       {}},
      {row("Tanpa Kategori"), "warning",
       {"Golongan BPOM tidak diisi, akan diatur ke default", "Kategori obat tidak diisi, akan diatur ke Umum"}, {}},
      {mapped("Kategori Baru", {{"kategori", " Suplemen "}}), "warning",
       {"Kategori ' Suplemen ' belum ada di database, akan otomatis dibuat"}, {}},
      {mapped("Kode Terdaftar", {{"kode_obat", " obt-0041 "}}), "error",
       {"Kode obat 'obt-0041' sudah terdaftar di database"}, {{"kode_obat", "obt-0041"}}},
      {mapped("Kode Sendiri", {{"kode_obat", " K-9 "}, {"lokasi_rak", " R1 "}}), "valid", {"Semua data valid"},
       {{"kode_obat", "K-9"}, {"lokasi_rak", " R1 "}}},
  };
  json items = json::array();
  for (const auto& c : cases) items.push_back(c.row);
  auto r = preview(items);
  ASSERT_EQ(r.status, 200) << r.body;
  const json data = json::parse(r.body)["data"];
  ASSERT_EQ(data["items"].size(), cases.size());
  int valid = 0, warning = 0, error = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const json& it = data["items"][i];
    const std::string name = c.row["nama_obat"];
    // Row numbers in the answer start at 1, while the list is indexed from 0.
    EXPECT_EQ(it["no_baris"], i + 1);
    EXPECT_EQ(it["status"], c.status) << name;
    EXPECT_EQ(it["pesan"], json(c.pesan)) << name;
    // `it` is const, so indexing does not add a missing key; a field listed in a case must be
    // present in the answer.
    for (auto& [k, v] : c.data.items()) EXPECT_EQ(it["data"][k], v) << name << " " << k;
    (c.status == "error" ? error : c.status == "warning" ? warning : valid)++;
  }
  // The mapped ids, and the code counted on from the database's highest.
  EXPECT_EQ(data["items"][0]["id_kategori_terpetakan"], std::stoi(vitamin));
  // Row 1 gave the class as "Keras", so this also checks that a shortened name is mapped to "Obat
  // Keras".
  EXPECT_EQ(data["items"][0]["id_golongan_terpetakan"], std::stoi(keras));
  // Index 20 is "Tanpa Kategori", the row with neither category nor class. Inserting a case before
  // it shifts this index.
  EXPECT_EQ(data["items"][20]["id_kategori_terpetakan"], nullptr);
  // Index 1 is the duplicate paracetamol. It is an error and still takes a number, so the codes
  // run on from OBT-0041 as 0042 and 0043 whatever the verdict.
  EXPECT_EQ(data["items"][1]["data"]["kode_obat"], "OBT-0043");
  EXPECT_EQ(data["total_baris"], cases.size());
  // Rows with warnings can be imported and count as valid too. Here 6 valid and 8 warning rows
  // make a total_valid of 14, and with the 10 errors that gives the 24 rows.
  EXPECT_EQ(data["total_valid"], valid + warning);
  EXPECT_EQ(data["total_peringatan"], warning);
  EXPECT_EQ(data["total_error"], error);
  // The preview writes nothing: the one drug is the one inserted above, and the categories are
  // still Umum and Vitamin although some rows announced that theirs would be created.
  EXPECT_EQ(q("SELECT COUNT(*) FROM obat"), "1");
  EXPECT_EQ(q("SELECT COUNT(*) FROM kategori_obat"), "2");
}

// --- execution --------------------------------------------------------------------

TEST_F(ImporObatRoutes, ExecutionStoresDrugsUnitsTiersAndTheDefaultPurchaseUnit) {
  db->exec("INSERT INTO obat (id_obat, nama_obat, satuan_dasar) VALUES ('LAMA', 'Lama', 'Tablet');"
           "INSERT INTO satuan_obat (id_obat, nama_satuan, barcode) VALUES ('LAMA', 'Tablet', 'BC-LAMA');"
           "INSERT INTO kategori_obat (nama_kategori) VALUES ('Antibiotik'), ('Vitamin');");
  // Rows without a category are expected under Antibiotik once that category exists, whereas the
  // tests that do not insert it expect Umum.
  const std::string antibiotik = q("SELECT id_kategori FROM kategori_obat WHERE nama_kategori = 'Antibiotik'");
  // The execution is more lenient than the preview. A factor of 0, an outer unit named like the
  // base unit, a negative purchase price and an outer barcode that is already registered do not
  // stop a row here, while a base barcode or a name already registered does. The position of a row
  // matters, since its generated code depends on it.
  const json items = {
      row("Tiga Ribu", {}, 3000, 0),                                                                 // OBT-0001
      row("Tiga Ribu Box", {{"satuan_besar", "Box"}, {"faktor_kali_besar", 10}, {"barcode_besar", "BC-LAMA"}},
          3000, 0),                                                                                  // OBT-0002
      row("Seribu Lima Ratus"),                                                                      // OBT-0003
      row("Rugi", {}, 1000, 900),                                                                    // OBT-0004
      row("Sama Nama", {{"satuan_dasar", "tablet"}, {"satuan_besar", "Tablet"}, {"faktor_kali_besar", 10}}),
      row("Box Nol", {{"satuan_besar", "Box"}, {"faktor_kali_besar", 0}}),                           // OBT-0006
      row("Beli Negatif", {{"harga_jual_grosir", 0}, {"harga_jual_karyawan", 700},
                           {"lokasi_rak", "  "}, {"barcode_dasar", " BC-9 "}, {"stok_minimal", 2.5},
                           {"golongan_bpom", "Narkotik"}, {"kategori", "vitamin"}, {"margin_persen", 12.5}},
          -100, 1200),                                                                               // OBT-0007
      row("Box Harga", {{"satuan_besar", "Dus"}, {"faktor_kali_besar", 3}, {"harga_jual_box_umum", 4000}},
          1000, 1500.5),                                                                             // OBT-0008
      row("Tanpa Harga", {}, 0, 0),                                                                  // skipped
      row("tanpa harga "),                                                                           // OBT-0010
      row("Lama"),                                                                                   // registered
      row("Barcode Lama", {{"barcode_dasar", "BC-LAMA"}}),                                           // registered
      row("Kode Sendiri", {{"kode_obat", " K-1 "}}),
  };
  auto r = eksekusi(items);
  ASSERT_EQ(r.status, 200) << r.body;
  // Of the 13 rows 10 are stored. The skipped ones are the row without prices, the name Lama and
  // the base barcode BC-LAMA. OBT-0009 is missing from the list because the row without prices had
  // used up that number.
  EXPECT_EQ(json::parse(r.body), json::parse(R"j({"data":{"daftar_id_obat":["OBT-0001","OBT-0002","OBT-0003",
      "OBT-0004","OBT-0005","OBT-0006","OBT-0007","OBT-0008","OBT-0010","K-1"],"total_berhasil":10,
      "total_dilewati":3},"pesan":"Berhasil mengimpor 10 obat (3 dilewati)","success":true})j"));

  // Margin 25: UMUM from it, the tiers from the margin, the base unit the purchase unit.
  EXPECT_EQ(q("SELECT CONCAT_WS('|', nama_obat, id_kategori, id_golongan, stok_minimal, stok_sekarang, "
              "margin_jual_persen, IFNULL(lokasi_rak, 'NULL'), kondisi_penyimpanan, status_aktif) FROM obat "
              "WHERE id_obat = 'OBT-0001'"),
            "Tiga Ribu|" + antibiotik + "|1|10.0000|0.0000|25.00|NULL|suhu_ruang|1");
  EXPECT_EQ(units("OBT-0001"), "Tablet:1:3000.00:NULL:1:1");
  // The general price is 3000 * 1.25 = 3750, rounded up to the next hundred, 3800. MITRA takes 0.7
  // of the margin: 3000 * 1.175 = 3525, which becomes 3600.
  EXPECT_EQ(prices(unit_id("OBT-0001", 0)), "3800.00/3600.00/3600.00/3400.00");
  EXPECT_EQ(q("SELECT id_satuan_beli_default FROM obat WHERE id_obat = 'OBT-0001'"), unit_id("OBT-0001", 0));

  // With a box of 10: the box is the purchase unit, its prices from the base unit's.
  EXPECT_EQ(units("OBT-0002"), "Tablet:1:3000.00:NULL:0:1 | Box:10:30000.00:BC-LAMA:1:1");
  EXPECT_EQ(prices(unit_id("OBT-0002", 0)), "3800.00/3600.00/3600.00/3400.00");
  // The box sells at ten times the base price, 3800 * 10 = 38000. Its other tiers are shares of
  // that price and are not rounded to hundreds: 95 percent is 36100, 93 percent is 35340 and 90
  // percent is 34200.
  EXPECT_EQ(prices(unit_id("OBT-0002", 1)), "38000.00/36100.00/35340.00/34200.00");
  EXPECT_EQ(q("SELECT id_satuan_beli_default FROM obat WHERE id_obat = 'OBT-0002'"), unit_id("OBT-0002", 1));

  // No margin was given, so it is taken from the two prices: 1500 over 1000 is 50 percent. The
  // tiers then follow from it, MITRA being 1000 * 1.35 = 1350, rounded up to 1400.
  EXPECT_EQ(q("SELECT margin_jual_persen FROM obat WHERE id_obat = 'OBT-0003'"), "50.00");
  EXPECT_EQ(prices(unit_id("OBT-0003", 0)), "1500.00/1400.00/1400.00/1300.00");
  // Sold below cost: margin 25, the tiers above UMUM.
  EXPECT_EQ(q("SELECT margin_jual_persen FROM obat WHERE id_obat = 'OBT-0004'"), "25.00");
  EXPECT_EQ(prices(unit_id("OBT-0004", 0)), "900.00/1200.00/1200.00/1200.00");
  // No outer unit when it has the base unit's name or no factor.
  EXPECT_EQ(units("OBT-0005"), "tablet:1:1000.00:NULL:1:1");
  EXPECT_EQ(units("OBT-0006"), "Tablet:1:1000.00:NULL:1:1");
  // Given tiers kept (0 too), a negative purchase price imported, blanks around a
  // barcode kept, a blank shelf NULL.
  EXPECT_EQ(q("SELECT CONCAT_WS('|', id_kategori, id_golongan, stok_minimal, margin_jual_persen, "
              "IFNULL(lokasi_rak, 'NULL')) FROM obat WHERE id_obat = 'OBT-0007'"),
            q("SELECT id_kategori FROM kategori_obat WHERE nama_kategori = 'Vitamin'") + "|" +
                q("SELECT id_golongan FROM golongan_obat WHERE nama_golongan = 'Narkotika'") + "|2.5000|12.50|NULL");
  EXPECT_EQ(units("OBT-0007"), "Tablet:1:-100.00: BC-9 :1:1");
  // MITRA from the margin: (0.7·12.5/100+1)·-100/100 up to -1, times 100.
  EXPECT_EQ(prices(unit_id("OBT-0007", 0)), "1200.00/0.00/-100.00/700.00");
  // A box price given; the tiers of the box from it.
  EXPECT_EQ(units("OBT-0008"), "Tablet:1:1000.00:NULL:0:1 | Dus:3:3000.00:NULL:1:1");
  // A general price given in the row is stored as it stands, 1500.50; the rounding to hundreds
  // applies to calculated prices.
  EXPECT_EQ(prices(unit_id("OBT-0008", 0)), "1500.50/1400.00/1400.00/1300.00");
  // The given 4000 replaces 3 * 1500.50, and the shares of 95, 93 and 90 percent are taken from
  // it.
  EXPECT_EQ(prices(unit_id("OBT-0008", 1)), "4000.00/3800.00/3720.00/3600.00");
  // The name of a skipped row is free for a later one; the skipped row had its code.
  EXPECT_EQ(q("SELECT nama_obat FROM obat WHERE id_obat = 'OBT-0010'"), "tanpa harga");
  // Ten imported drugs and Lama, which was there before.
  EXPECT_EQ(q("SELECT COUNT(*) FROM obat"), "11");
  // Ten base units and the outer units of OBT-0002 and OBT-0008 make 12 units, with four tiers for
  // each. Lama was inserted without prices.
  EXPECT_EQ(q("SELECT COUNT(*) FROM harga_satuan_obat"), "48");
  EXPECT_EQ(q("SELECT COUNT(*) FROM obat_indikasi"), "0");
}

// Categories are looked up again as the rows go by, so one created for an early row serves the
// later ones. The match is wider than equality: "suplemen anak" lands in Suplemen, and blanks
// around a name are ignored.
TEST_F(ImporObatRoutes, ACategoryIsCreatedOnceByTheFirstAcceptedRow) {
  const json items = {
      row(" ", {{"kategori", "Obat Baru Ditolak"}}),  // skipped: creates nothing
      row("Satu", {{"kategori", "Suplemen"}}),
      row("Dua", {{"kategori", "suplemen anak"}}),
      row("Tiga", {{"kategori", " Suplemen "}}),
      row("Empat", {{"kategori", "  "}}),  // blank: the default category
      row("Lima", {{"kategori", "-"}}),
      row("Enam", {{"kategori", "-"}}),
  };
  auto r = eksekusi(items);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(q("SELECT GROUP_CONCAT(CONCAT(nama_kategori, ':', IFNULL(keterangan, 'NULL')) ORDER BY id_kategori "
              "SEPARATOR ',') FROM kategori_obat"),
            "Umum:NULL,Suplemen:Dibuat otomatis dari impor Excel,-:Dibuat otomatis dari impor Excel");
  const std::string suplemen = q("SELECT id_kategori FROM kategori_obat WHERE nama_kategori = 'Suplemen'");
  const std::string strip = q("SELECT id_kategori FROM kategori_obat WHERE nama_kategori = '-'");
  // The ids are listed by drug code, which follows the order of the rows: three under Suplemen,
  // the blank one under Umum with id 1, and two under "-".
  EXPECT_EQ(q("SELECT GROUP_CONCAT(id_kategori ORDER BY id_obat) FROM obat"),
            suplemen + "," + suplemen + "," + suplemen + ",1," + strip + "," + strip);
}

// The three rows fail for different reasons: a registered name, no prices, and a registered code.
// "ada" and "a" differ from the stored values in case alone. Unlike an empty list, a list in which
// nothing could be stored is answered with 200.
TEST_F(ImporObatRoutes, EveryRowSkippedAnswersZero) {
  db->exec("INSERT INTO obat (id_obat, nama_obat, satuan_dasar) VALUES ('A', 'Ada', 'Tablet')");
  auto r = eksekusi({row("ada"), row("Nol", {}, 0, 0), row("Kode", {{"kode_obat", "a"}})});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, R"({"data":{"daftar_id_obat":[],"total_berhasil":0,"total_dilewati":3},)"
                    R"j("pesan":"Berhasil mengimpor 0 obat (3 dilewati)","success":true})j");
  EXPECT_EQ(q("SELECT COUNT(*) FROM obat"), "1");
}

TEST_F(ImporObatRoutes, AFailedCategoryCreationLeavesTheRowInTheDefaultCategory) {
  // Longer than the column: the database refuses the category, the drug is imported.
  auto r = eksekusi(json::array({row("Panjang", {{"kategori", std::string(101, 'k')}})}));
  ASSERT_EQ(r.status, 200) << r.body;
  // The one category left is Umum, so the refused insert stored nothing.
  EXPECT_EQ(q("SELECT COUNT(*) FROM kategori_obat"), "1");
  EXPECT_EQ(q("SELECT id_kategori FROM obat"), q("SELECT id_kategori FROM kategori_obat WHERE nama_kategori = 'Umum'"));
}

// The stored number is the largest a signed 64-bit integer holds, so there is no next one. Just
// the row that needs a generated code is affected; the one that brings its own code is imported as
// usual.
TEST_F(ImporObatRoutes, NoCodeIsGeneratedPastTheLastNumber) {
  db->exec("INSERT INTO obat (id_obat, nama_obat, satuan_dasar) VALUES ('OBT-9223372036854775807', 'Akhir', 'Tablet')");
  const json items = {row("Tanpa Kode"), row("Dengan Kode", {{"kode_obat", "X-1"}})};
  auto p = preview(items);
  ASSERT_EQ(p.status, 200) << p.body;
  const json first = json::parse(p.body)["data"]["items"][0];
  EXPECT_EQ(first["status"], "error");
  EXPECT_EQ(first["pesan"], json({"Kode obat otomatis tidak dapat dibuat: nomor OBT- sudah mencapai batas"}));
  EXPECT_EQ(first["data"]["kode_obat"], nullptr);
  auto e = eksekusi(items);
  ASSERT_EQ(e.status, 200) << e.body;
  EXPECT_EQ(json::parse(e.body)["data"]["daftar_id_obat"], json({"X-1"}));
  EXPECT_EQ(json::parse(e.body)["data"]["total_dilewati"], 1);
}

// The drugs, units and prices are undone together, but the category is created outside that unit
// of work and stays. Row 3 brings a new category and a box, so there is something to keep and
// something to undo by the time the tenth drug fails.
TEST_F(ImporObatRoutes, AFailureAtTheTenthDrugLeavesNoDrugButTheCategory) {
  db->exec("CREATE TRIGGER gagal_kesepuluh BEFORE INSERT ON obat FOR EACH ROW "
           "BEGIN IF NEW.nama_obat = 'Obat 10' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'obat kesepuluh "
           "ditolak'; END IF; END");
  json items = json::array();
  for (int i = 1; i <= 12; ++i)
    items.push_back(row("Obat " + std::to_string(i),
                        i == 3 ? json{{"kategori", "Kategori Baru"}, {"satuan_besar", "Box"}, {"faktor_kali_besar", 5}}
                               : json::object()));
  auto r = eksekusi(items);
  EXPECT_EQ(r.status, 500);
  // The text raised by the trigger has to reach the answer, after the usual opening words.
  EXPECT_EQ(r.body, envelope("Gagal mengeksekusi impor obat: obat kesepuluh ditolak"));
  EXPECT_EQ(q("SELECT COUNT(*) FROM obat"), "0");
  EXPECT_EQ(q("SELECT COUNT(*) FROM satuan_obat"), "0");
  EXPECT_EQ(q("SELECT COUNT(*) FROM harga_satuan_obat"), "0");
  EXPECT_EQ(q("SELECT COUNT(*) FROM kategori_obat WHERE nama_kategori = 'Kategori Baru'"), "1");
}

// The list is large enough that the rows are written in several batches, and the checks below look
// for units or prices attached to the wrong drug at a batch's edge. Barcode and purchase price
// both contain the row's number, so a stored unit can be traced back to its row.
TEST_F(ImporObatRoutes, SixHundredRowsSpanSeveralStatementsOfEachKind) {
  json items = json::array();
  for (int i = 0; i < 600; ++i) {
    json extra{{"barcode_dasar", "B" + std::to_string(i)}};
    // Odd rows get an outer unit with a factor from 10 to 16. That makes 600 base units and 300
    // boxes, so 900 units and, at four tiers each, 3600 prices.
    if (i % 2) extra.update({{"satuan_besar", "Box"}, {"faktor_kali_besar", 10 + i % 7}});
    items.push_back(row("Obat " + std::to_string(i), extra, 1000 + i, 0));
  }
  auto r = eksekusi(items);
  ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
  EXPECT_EQ(json::parse(r.body)["data"]["total_berhasil"], 600);
  EXPECT_EQ(q("SELECT COUNT(*) FROM obat"), "600");
  EXPECT_EQ(q("SELECT COUNT(*) FROM satuan_obat"), "900");
  EXPECT_EQ(q("SELECT COUNT(*) FROM harga_satuan_obat"), "3600");
  // Each drug's default purchase unit is its own flagged unit; its base unit has the lower
  // id; each unit's general price fits its row.
  EXPECT_EQ(q("SELECT COUNT(*) FROM obat o JOIN satuan_obat s ON s.id_satuan = o.id_satuan_beli_default "
              "AND s.id_obat = o.id_obat AND s.apakah_satuan_beli = 1"),
            "600");
  // Base and outer unit are told apart by the factor, 1 against more than 1, so a pair is found
  // for the 300 drugs with a box.
  EXPECT_EQ(q("SELECT COUNT(*) FROM satuan_obat b JOIN satuan_obat l ON l.id_obat = b.id_obat "
              "AND l.faktor_kali > 1 WHERE b.faktor_kali = 1 AND b.id_satuan < l.id_satuan"),
            "300");
  // The number is cut from the name after the five characters of "Obat ". For "Obat 7" the barcode
  // must be B7, the purchase price 1007 and the general price 1007 * 1.25 = 1258.75 rounded up to
  // 1300. Boxes have no barcode and drop out of the join, which leaves 600.
  EXPECT_EQ(q("SELECT COUNT(*) FROM satuan_obat s JOIN obat o ON o.id_obat = s.id_obat "
              "JOIN harga_satuan_obat h ON h.id_satuan = s.id_satuan AND h.id_jenis_harga = 'UMUM' "
              "WHERE s.barcode = CONCAT('B', CAST(SUBSTRING(o.nama_obat, 6) AS UNSIGNED)) "
              "AND s.harga_beli = 1000 + CAST(SUBSTRING(o.nama_obat, 6) AS UNSIGNED) "
              "AND h.harga_jual = CEIL((1.25 * s.harga_beli) / 100) * 100"),
            "600");
}

// Both requests carry the same rows and may run in either order. Whichever comes second finds the
// names stored and skips them, so the test fixes the sum of the two counts and not how it is
// split.
TEST_F(ImporObatRoutes, TwoExecutionsOfTheSameRowsStoreEachNameOnce) {
  json items = json::array();
  for (int i = 0; i < 40; ++i) items.push_back(row("Serentak " + std::to_string(i), {{"kategori", "Baru"}}));
  auto a = std::async(std::launch::async, [&] { return eksekusi(items); });
  auto b = std::async(std::launch::async, [&] { return eksekusi(items); });
  // Both results are collected before the first assertion, since a failed ASSERT leaves the test
  // at once.
  const auto ra = a.get(), rb = b.get();
  ASSERT_EQ(ra.status, 200) << ra.body;
  ASSERT_EQ(rb.status, 200) << rb.body;
  const int made = json::parse(ra.body)["data"]["total_berhasil"].get<int>() +
                   json::parse(rb.body)["data"]["total_berhasil"].get<int>();
  EXPECT_EQ(made, 40);
  EXPECT_EQ(q("SELECT COUNT(*) FROM obat"), "40");
  EXPECT_EQ(q("SELECT COUNT(DISTINCT nama_obat) FROM obat"), "40");
  // Both executions ask for the category "Baru", and the later one must find the one already
  // created.
  EXPECT_EQ(q("SELECT COUNT(*) FROM kategori_obat WHERE nama_kategori = 'Baru'"), "1");
}

// Calls the service directly, because the test needs to pass its own waiting time, which the route
// helpers do not offer.
TEST_F(ImporObatRoutes, AnExecutionWaitsForTheOneBeforeItForABoundedTime) {
  const std::vector<zv::model::ItemImportObatRaw> items(1, [] {
    zv::model::ItemImportObatRaw r;
    r.nama_obat = "Menunggu";
    r.satuan_dasar = "Tablet";
    r.harga_beli_dasar = 1000;
    return r;
  }());
  // The first execution holds its turn while its look-up waits for the table.
  db->exec("LOCK TABLES obat WRITE");
  auto first = std::async(std::launch::async, [&] { return zv::service::eksekusi_import_obat(db->pool(), items); });
  // Gives the first execution time to take its turn and reach the locked table. If the second one
  // started sooner, it could take the turn itself and the roles would be swapped.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The 200 milliseconds limit the wait for the turn. The first execution cannot finish while the
  // table is locked, so this call has to give up.
  auto second = zv::service::eksekusi_import_obat(db->pool(), items, std::chrono::milliseconds(200));
  // Released before the assertions on purpose. A failed ASSERT leaves the test, and the destructor
  // of `first` then waits for its thread, which would hang as long as the table stayed locked.
  db->exec("UNLOCK TABLES");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().pesan, "import obat lain sedang berjalan");
  auto done = first.get();
  ASSERT_TRUE(done) << done.error().pesan;
  // The execution that timed out stored nothing, so the name was still free, and the first one
  // finishes normally after its wait.
  EXPECT_EQ(done->total_berhasil, 1);
}

}  // namespace

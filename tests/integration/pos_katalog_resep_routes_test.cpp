// GET /api/pos/katalog and POST /api/pos/upload-resep.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support_app/route_test.hpp"

namespace zv = zenvaro;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Seeds three drugs for the catalogue: one active with stock, one inactive and one active without
// stock. The inactive one has its own id and barcode, so a search can hit it exactly and must
// still return nothing.
class KatalogRoutes : public zv::testing::RouteTest {
 protected:
  KatalogRoutes() {
    // The stock column of AKT says 9, but only batch B1 with 5 is both active and filled: B2 is
    // empty and B3 holds 4 in quarantine. Only the UMUM price exists, so the other price tiers
    // have no row.
    db->exec(R"sql(
      INSERT INTO obat (id_obat, nama_obat, satuan_dasar, stok_sekarang, status_aktif, id_kategori) VALUES
        ('AKT', 'Aktif', 'Tablet', 9, 1, 1), ('OFF', 'Mati', 'Tablet', 4, 0, 1), ('BAR', 'Zeta', 'Tablet', 0, 1, 2);
      INSERT INTO satuan_obat (id_satuan, id_obat, nama_satuan, faktor_kali, harga_beli, barcode, apakah_satuan_beli,
                               apakah_satuan_jual) VALUES
        (1, 'AKT', 'Tablet', 1, 100, '111', 1, 1), (2, 'OFF', 'Tablet', 1, 100, '222', 1, 1),
        (3, 'BAR', 'Tablet', 1, 100, '8990001', 1, 1);
      INSERT INTO harga_satuan_obat (id_satuan, id_jenis_harga, harga_jual, diskon_maksimal_persen) VALUES
        (1, 'UMUM', 150, 0);
      INSERT INTO batch_obat (id_batch, id_obat, nomor_batch, tanggal_kadaluarsa, sisa_stok, status_batch) VALUES
        (1, 'AKT', 'B1', '2030-01-01', 5, 'aktif'), (2, 'AKT', 'B2', '2029-01-01', 0, 'aktif'),
        (3, 'AKT', 'B3', '2028-01-01', 4, 'karantina');
    )sql");
  }
  // Keeps the order of the answer, so the comparisons check sorting as well as membership. No role
  // is passed, and the catalogue still answers 200.
  std::vector<std::string> ids(const std::string& query) {
    auto r = call("GET", "/api/pos/katalog" + query);
    EXPECT_EQ(r.status, 200) << query << ": " << r.body;
    std::vector<std::string> out;
    const json body = json::parse(r.body);
    for (const auto& d : body["data"]) out.push_back(d["id_obat"]);
    return out;
  }
};

TEST_F(KatalogRoutes, ActiveDrugsOnly) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ids(""), (V{"AKT", "BAR"}));
  EXPECT_EQ(ids("?q=OFF"), V{}) << "an inactive drug by its exact id";
  EXPECT_EQ(ids("?q=222"), V{}) << "an inactive drug by its barcode";
  EXPECT_EQ(ids("?status_aktif=0"), (V{"AKT", "BAR"})) << "the activity filter is fixed";
  EXPECT_EQ(ids("?q=8990001"), V{"BAR"}) << "a barcode that no text column holds";
  // A search of blanks only counts as no search.
  EXPECT_EQ(ids("?q=%20%20"), (V{"AKT", "BAR"}));
  // %2B decodes to a plus sign, so the filter reads "+2" and accepts it as 2. An unknown category
  // gives an empty list, not an error.
  EXPECT_EQ(ids("?kategori_id=%2B2"), V{"BAR"});
  EXPECT_EQ(ids("?kategori_id=7"), V{});
  // An empty number, a word, a value above the 32-bit maximum of 2147483647 and a repeated key are
  // each refused, not ignored.
  for (const char* bad : {"?kategori_id=", "?kategori_id=abc", "?indikasi_id=3000000000", "?q=a&q=b"}) {
    auto r = call("GET", std::string("/api/pos/katalog") + bad);
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_TRUE(r.body.starts_with("Failed to deserialize query string: ")) << bad << ": " << r.body;
  }
  // Only aktif batches that hold stock; a missing tier is 0.0.
  auto r = call("GET", "/api/pos/katalog?q=Aktif");
  auto drug = json::parse(r.body)["data"][0];
  // The usable stock of 5 is reported, not the 9 in the drug's own column.
  EXPECT_EQ(drug["stok_sekarang"], 5.0);
  ASSERT_EQ(drug["batch_aktif"].size(), 1u);
  EXPECT_EQ(drug["batch_aktif"][0]["nomor_batch"], "B1");
  // Searched in the raw text because parsed JSON treats 0 and 0.0 as equal, which would hide a
  // change in how numbers are written.
  EXPECT_NE(r.body.find(R"("harga_grosir":0.0)"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find(R"("harga_umum":150.0)"), std::string::npos) << r.body;
}

// The uploads land under the working folder: each test program gets its own.
class ResepRoutes : public zv::testing::RouteTest {
 public:
  // Runs once before the suite and changes the working folder of the whole process, so relative
  // upload paths resolve inside the new folder. mkdtemp overwrites the X characters in place,
  // which is why the template is a writable array and not a pointer to a literal.
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/zv-resep-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    folder_ = tmpl;
    ASSERT_EQ(::chdir(tmpl), 0);
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }

 protected:
  zv::testing::HttpResponse upload(const json& body, std::optional<std::string> role = "kasir") {
    return call("POST", "/api/pos/upload-resep", body.dump(), role);
  }
  static std::size_t stored() {
    std::size_t n = 0;
    // The folder does not exist until the first upload is stored, so a missing one counts as zero
    // files.
    if (fs::exists(folder_ / "uploads/resep"))
      for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder_ / "uploads/resep")) ++n;
    return n;
  }
  static inline fs::path folder_;
};

TEST_F(ResepRoutes, RulesAndTheirAnswers) {
  // 10 x 1024 x 1024 bytes, exactly the limit. That is 3 x 3495253 + 1, so the encoded text is
  // 3495253 full groups and one group for the single byte left over.
  const std::string big(10'485'760, 'x');
  const std::string big_b64 = [&] {
    static const char* k = "eHh4";  // "xxx"
    std::string s;
    for (std::size_t i = 0; i < big.size() / 3; ++i) s += k;
    // The oversize case cuts off these four characters and puts "eHg=" there, which encodes two
    // bytes instead of one and gives 10485761.
    return s + "eA==";  // the last byte
  }();
  struct Case {
    const char* name;
    json body;
    std::string ext;     // expected extension when stored
    std::string pesan;   // failure text after the prefix
  };
  // An empty extension marks a case that must be refused. The data head wins over the format field
  // and is matched in lower case only; a head or format that is not recognised falls back to jpg,
  // so "../x" never reaches the file name. A lone comma is stored although nothing follows it,
  // while blank text is refused. The errors give the character code and its offset: in "Zh==" the
  // h is code 104 at offset 1, and its low bits, which the padding leaves unused, are not zero.
  const std::vector<Case> cases = {
      {"png head", {{"image_base64", "data:image/png;base64,Zm9v"}, {"format", "pdf"}}, "png", ""},
      {"webp head", {{"image_base64", "data:image/webp;base64,Zm9v"}}, "webp", ""},
      {"pdf head", {{"image_base64", "data:application/pdf;base64,Zm9v"}}, "pdf", ""},
      {"capital head", {{"image_base64", "data:IMAGE/PNG;base64,Zm9v"}}, "jpg", ""},
      {"gif head", {{"image_base64", "data:image/gif;base64,Zm9v"}}, "jpg", ""},
      {"format png", {{"image_base64", "Zm9v"}, {"format", "png"}}, "png", ""},
      {"format with a dot dot", {{"image_base64", "Zm9v"}, {"format", "../x"}}, "jpg", ""},
      {"format PNG", {{"image_base64", "Zm9v"}, {"format", "PNG"}}, "jpg", ""},
      {"blanks around", {{"image_base64", " \n Zm9v \t"}}, "jpg", ""},
      {"lone comma", {{"image_base64", ","}}, "jpg", ""},
      {"blank", {{"image_base64", "  \u3000"}}, "", "Data gambar resep kosong"},
      {"space inside", {{"image_base64", "Zm 9v"}}, "", "Format Base64 gambar tidak valid: Invalid symbol 32, offset 2."},
      {"url alphabet", {{"image_base64", "data:image/png;base64,-_8="}}, "",
       "Format Base64 gambar tidak valid: Invalid symbol 45, offset 0."},
      {"bad length", {{"image_base64", "Zm9vY"}}, "", "Format Base64 gambar tidak valid: Invalid input length: 5"},
      {"no padding", {{"image_base64", "Zg"}}, "", "Format Base64 gambar tidak valid: Invalid padding"},
      {"spare bits", {{"image_base64", "Zh=="}}, "",
       "Format Base64 gambar tidak valid: Invalid last symbol 104, offset 1."},
      {"exactly 10 MiB", {{"image_base64", big_b64}}, "jpg", ""},
      {"one byte more", {{"image_base64", big_b64.substr(0, big_b64.size() - 4) + "eHg="}}, "",
       "Ukuran file resep melebihi batas maksimal 10MB"},
  };
  // The name holds the date, the time and a random version 4 UUID, hence the fixed 4 and the 8, 9,
  // a or b; the only capture is the extension.
  const std::regex name(R"(^/uploads/resep/RSP_\d{8}_\d{6}_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\.(\w+)$)");
  for (const auto& c : cases) {
    // Counted anew for each case, since files from earlier cases and tests stay in the folder.
    const std::size_t before = stored();
    auto r = upload(c.body);
    if (c.ext.empty()) {
      EXPECT_EQ(r.status, 400) << c.name;
      EXPECT_EQ(r.body, envelope("Gagal mengunggah foto resep: " + c.pesan)) << c.name;
      // A refused image must not leave a file behind.
      EXPECT_EQ(stored(), before) << c.name;
      continue;
    }
    ASSERT_EQ(r.status, 200) << c.name << ": " << r.body.substr(0, 200);
    auto body = json::parse(r.body);
    EXPECT_EQ(body["pesan"], "Foto resep berhasil diunggah");
    std::smatch m;
    const std::string url = body["url"];
    ASSERT_TRUE(std::regex_match(url, m, name)) << url;
    EXPECT_EQ(m[1].str(), c.ext) << c.name;
    EXPECT_EQ(stored(), before + 1) << c.name;
  }
}

TEST_F(ResepRoutes, StoredBytesComeBackThroughUploads) {
  // The length is given because the data contains a zero byte; without it the string would end
  // there and lose its last two bytes.
  const std::string bytes("\x89PNG\r\n\x1a\n\0\xff", 10);
  auto r = upload({{"image_base64", "data:image/png;base64,iVBORw0KGgoA/w=="}});
  ASSERT_EQ(r.status, 200) << r.body;
  const std::string url = json::parse(r.body)["url"];
  // The returned URL is used as it stands and without a login, so it has to be a path the server
  // itself serves.
  auto back = call("GET", url);
  EXPECT_EQ(back.status, 200);
  EXPECT_EQ(back.body, bytes);
  // Two uploads in one second get two names.
  auto again = upload({{"image_base64", "iVBORw0KGgoA/w=="}, {"format", "png"}});
  EXPECT_NE(json::parse(again.body)["url"], url);
}

TEST_F(ResepRoutes, BodyFirstThenTheGuard) {
  // A valid body without a login gets 401 and a body without the image gets 422, also without a
  // login, so the body is read before the guard. Neither may store a file.
  const std::size_t before = stored();
  auto no_token = upload({{"image_base64", "Zm9v"}}, std::nullopt);
  EXPECT_EQ(no_token.status, 401);
  auto bad_body = call("POST", "/api/pos/upload-resep", R"({"format":"png"})", std::nullopt);
  EXPECT_EQ(bad_body.status, 422);
  EXPECT_EQ(stored(), before);
}

}  // namespace

namespace {

// Seeds three sales that differ in what they are linked to: NOT-1 has a customer, lines and a
// partial return, NOT-2 has no customer and a cashier without a user row, and NOT-3 has only a
// patient name and is returned in full.
class NotaRoutes : public zv::testing::RouteTest {
 protected:
  NotaRoutes() {
    // Return RJ-1 has 10000 in its header but 15000 on its line, so a test can tell which of the
    // two is reported. The third line of NOT-1 points to batch 99, which does not exist.
    db->exec(R"sql(
      INSERT INTO pengguna (id_pengguna, nama_lengkap, nama_pengguna, kata_sandi_hash, peran)
        VALUES ('USR-K', 'Kasir Satu', 'kasir1', 'x', 'kasir');
      INSERT INTO pelanggan (id_pelanggan, nama_pelanggan) VALUES ('PLG-1', 'Bu Ani');
      INSERT INTO obat (id_obat, nama_obat, satuan_dasar) VALUES ('AMX', 'Amoksisilin', 'Tablet');
      INSERT INTO satuan_obat (id_satuan, id_obat, nama_satuan, faktor_kali, harga_beli, apakah_satuan_beli,
                               apakah_satuan_jual) VALUES (1, 'AMX', 'Strip', 10, 1, 1, 1);
      INSERT INTO batch_obat (id_batch, id_obat, nomor_batch, tanggal_kadaluarsa, sisa_stok, status_batch) VALUES
        (1, 'AMX', 'B1', '2030-01-01', 5, 'aktif');
      INSERT INTO penjualan (nomor_nota, tanggal_waktu, id_pelanggan, id_jenis_harga, jenis_penjualan, nama_pasien,
                             metode_pembayaran, nominal_tunai, total_bruto, tipe_ppn, total_netto, nominal_bayar,
                             id_pengguna, status_pembayaran) VALUES
        ('NOT-1', '2026-12-01 09:05:07', 'PLG-1', 'UMUM', 'resep', 'Pasien', 'tunai', 30000, 30000, 'include',
         30000, 30000, 'USR-K', 'lunas'),
        ('NOT-2', '2026-12-01 10:00:00', NULL, 'UMUM', 'bebas', NULL, 'tunai', 0, 0, 'non_ppn', 0, 0, 'USR-GONE',
         'lunas'),
        ('NOT-3', '2026-12-01 11:00:00', NULL, 'UMUM', 'bebas', 'Pak Budi', 'tunai', 100, 100, 'non_ppn', 100, 100,
         'USR-K', 'lunas');
      INSERT INTO detail_penjualan (nomor_nota, id_obat, id_satuan, id_batch, jumlah, faktor_kali,
                                    jumlah_satuan_dasar, harga_satuan, subtotal) VALUES
        ('NOT-1', 'AMX', 1, 1, 2, 10, 20, 10000, 20000),
        ('NOT-1', 'AMX', 1, 1, 1, 10, 10, 10000, 10000),
        ('NOT-1', 'AMX', 1, 99, 1, 10, 10, 10000, 10000);
      INSERT INTO retur_penjualan (nomor_retur_jual, tanggal_waktu, nomor_nota, total_retur, metode_pengembalian,
                                   id_pengguna) VALUES
        ('RJ-1', NOW(), 'NOT-1', 10000, 'tunai', 'USR-K'), ('RJ-2', NOW(), 'NOT-3', 100, 'tunai', 'USR-K');
      INSERT INTO detail_retur_penjualan (nomor_retur_jual, id_obat, id_satuan, id_batch, jumlah, faktor_kali,
                                          jumlah_satuan_dasar, harga_satuan, subtotal) VALUES
        ('RJ-1', 'AMX', 1, 1, 1.5, 10, 15, 10000, 15000);
    )sql");
  }
  // Asks as a cashier, since this route needs a login, and returns only the data part.
  json data(const std::string& nomor) {
    auto r = call("GET", "/api/pos/nota/" + nomor, std::nullopt, "kasir");
    EXPECT_EQ(r.status, 200) << r.body;
    return json::parse(r.body)["data"];
  }
};

TEST_F(NotaRoutes, TheSaleItsLinesAndItsReturns) {
  const json n = data("NOT-1");
  EXPECT_EQ(n["tanggal_waktu"], "2026-12-01 09:05:07");
  // The sale also holds a patient name, but the linked customer's name comes first.
  EXPECT_EQ(n["nama_pelanggan"], "Bu Ani");
  EXPECT_EQ(n["nama_kasir"], "Kasir Satu");
  // Taken from the return's header, not from its line. 10000 out of 30000 makes the status
  // partial.
  EXPECT_EQ(n["total_retur"], 10000.0);
  EXPECT_EQ(n["status_retur"], "retur_sebagian");
  EXPECT_EQ(n["biaya_resep"], 0.0);
  ASSERT_EQ(n["items"].size(), 2u) << "the line of a missing batch is left out";
  // Returns are summed per drug and batch: each line shows the whole returned quantity.
  EXPECT_EQ(n["items"][0]["jumlah_diretur"], 1.5);
  // The first line sold 2, so 2 - 1.5 = 0.5 can still come back. The second sold 1, and 1 - 1.5 is
  // below zero, so it is shown as 0.
  EXPECT_EQ(n["items"][0]["sisa_dapat_diretur"], 0.5);
  EXPECT_EQ(n["items"][1]["sisa_dapat_diretur"], 0.0);

  const json none = data("NOT-2");
  // With neither a customer nor a patient name the buyer falls back to "Umum"; a cashier without a
  // user row gives null and does not hide the sale.
  EXPECT_EQ(none["nama_pelanggan"], "Umum");
  EXPECT_EQ(none["nama_kasir"], nullptr);
  // Returned and net totals are both 0 here, and that must not count as a full return.
  EXPECT_EQ(none["status_retur"], "normal");
  EXPECT_EQ(none["items"], json::array());

  const json full = data("NOT-3");
  EXPECT_EQ(full["nama_pelanggan"], "Pak Budi");
  // The return has no lines at all, so the status can only come from the amounts, 100 of 100.
  EXPECT_EQ(full["status_retur"], "retur_penuh");
}

TEST_F(NotaRoutes, GuardAndMissingSale) {
  // The sale exists, so 401 shows the guard at work. The role gudang passes it and gets the 404
  // for a missing sale.
  EXPECT_EQ(call("GET", "/api/pos/nota/NOT-1").status, 401);
  auto missing = call("GET", "/api/pos/nota/NOT-404", std::nullopt, "gudang");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, envelope("Nota transaksi tidak ditemukan"));
}

}  // namespace

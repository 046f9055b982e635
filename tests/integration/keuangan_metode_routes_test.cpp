// Payment methods on the real server and database: the open list, the save that creates
// or overwrites a method, the deactivation.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <thread>
#include <vector>

#include "support_app/uang_route_test.hpp"

namespace zv = zenvaro;
using nlohmann::json;
using zenvaro::testing::HttpResponse;

namespace {

// The built-in tunai (1), qris_bca (2) and tempo (3); a retired bank account 112090.
class MetodeRoutes : public zv::testing::UangRouteTest {
 protected:
  MetodeRoutes() {
    // The account exists but is inactive, so a save that names it must be refused with a different
    // message than one that names an unknown code.
    db->exec("INSERT INTO akun_keuangan (kode_akun, nama_akun, kategori_akun, posisi_normal, apakah_kas_bank, "
             "status_aktif) VALUES ('112090', 'Bank Lama', 'aset', 'debet', 1, 0)");
  }

  // A null role sends the request without a token, which the tests use to see whether the body or
  // the login is checked first.
  HttpResponse simpan(const json& body, std::optional<std::string> role = "pemilik") {
    return call("POST", "/api/keuangan/metode-pembayaran", body.dump(), role);
  }
  HttpResponse hapus(const std::string& id, std::optional<std::string> role = "pemilik") {
    return call("DELETE", "/api/keuangan/metode-pembayaran/" + id, std::nullopt, role);
  }
  // The ids are joined in the order of the answer, so comparing the text checks the sorting as
  // well as the content.
  std::string ids(const std::string& query = "") {
    auto r = call("GET", "/api/keuangan/metode-pembayaran" + query);
    EXPECT_EQ(r.status, 200) << r.body;
    std::string out;
    const json body = json::parse(r.body);
    for (const auto& m : body.at("data")) {
      if (!out.empty()) out += ",";
      out += m.at("id_metode").get<std::string>();
    }
    return out;
  }
  // The stored columns of a method.
  std::string metode(const std::string& id) {
    // CONCAT_WS skips NULL, so a missing keterangan is written out as the word null; otherwise it
    // could not be told from a shorter row.
    return q("SELECT CONCAT_WS('|', nama_metode, kategori, kode_akun, biaya_mdr_persen, apakah_sistem, status_aktif, "
             "urutan, IFNULL(keterangan, 'null')) FROM metode_pembayaran WHERE id_metode = '" + id + "'");
  }
  // The whole table as one text in a fixed order: two calls give the same text only if no method
  // was added, removed or changed in between.
  std::string semua() {
    return q("SELECT GROUP_CONCAT(CONCAT_WS('|', id_metode, nama_metode, kategori, kode_akun, biaya_mdr_persen, "
             "apakah_sistem, status_aktif, urutan, IFNULL(keterangan, 'null')) ORDER BY id_metode SEPARATOR ' / ') "
             "FROM metode_pembayaran");
  }
};

}  // namespace

TEST_F(MetodeRoutes, ListIsOpenOrderedAndWritesDecimalsAsText) {
  // Equal order 2 comes by id; a method whose account is missing has no account name.
  db->exec("INSERT INTO metode_pembayaran (id_metode, nama_metode, kategori, kode_akun, biaya_mdr_persen, "
           "apakah_sistem, status_aktif, urutan, keterangan) VALUES "
           "('zz_lama', 'Lama', 'non_tunai', '999999', 2.50, 0, 0, 2, NULL), "
           "('edc', 'EDC', 'non_tunai', '112010', 1.00, 0, 1, 2, 'Mesin EDC')");
  // tunai has order 1 and comes first; edc, qris_bca and zz_lama share order 2 and are sorted by
  // id; tempo follows. Without the filter the inactive zz_lama is listed too, the same as with
  // aktif_saja=false.
  EXPECT_EQ(ids(), "tunai,edc,qris_bca,zz_lama,tempo");
  EXPECT_EQ(ids("?aktif_saja=false"), "tunai,edc,qris_bca,zz_lama,tempo");
  EXPECT_EQ(ids("?aktif_saja=true"), "tunai,edc,qris_bca,tempo");

  auto r = call("GET", "/api/keuangan/metode-pembayaran?aktif_saja=false");
  const auto data = json::parse(r.body).at("data");
  // Position 3 is zz_lama in the order checked above. The method is listed although account 999999
  // does not exist, with a null name. The fee is a text and keeps its last zero, while the flags
  // are the numbers 0 and 1.
  EXPECT_EQ(data.at(3).dump(),
            R"({"apakah_sistem":0,"biaya_mdr_persen":"2.50","id_metode":"zz_lama","kategori":"non_tunai",)"
            R"("keterangan":null,"kode_akun":"999999","nama_akun":null,"nama_metode":"Lama","status_aktif":0,"urutan":2})");
  EXPECT_EQ(data.at(2).dump(),
            R"({"apakah_sistem":1,"biaya_mdr_persen":"0.70","id_metode":"qris_bca","kategori":"non_tunai",)"
            R"("keterangan":"Pembayaran QRIS ke rekening bank utama","kode_akun":"112010","nama_akun":"Bank Utama",)"
            R"("nama_metode":"QRIS BCA","status_aktif":1,"urutan":2})");
  EXPECT_TRUE(r.body.ends_with(R"(],"success":true})")) << r.body;

  // Only the exact words true and false are accepted, and a repeated parameter is refused even
  // when both values agree. This refusal is plain text and not the JSON envelope.
  for (const char* bad : {"?aktif_saja=1", "?aktif_saja=TRUE", "?aktif_saja=true&aktif_saja=true"}) {
    auto refused = call("GET", std::string("/api/keuangan/metode-pembayaran") + bad);
    EXPECT_EQ(refused.status, 400) << bad;
    EXPECT_EQ(refused.header("content-type"), "text/plain; charset=utf-8") << bad;
  }
}

TEST_F(MetodeRoutes, SaveRefusalsWriteNothing) {
  // Taken before the first refusal and compared after the last, so a write by any of them would
  // show.
  const std::string sebelum = semua();
  const auto body = [](const char* id, const char* nama, const char* kategori, const char* akun) {
    return json{{"id_metode", id}, {"nama_metode", nama}, {"kategori", kategori}, {"kode_akun", akun}};
  };
  // The messages show what the save does to its input. 'Kredit' comes back in lower case, but '
  // tunai' keeps its blank and is refused for it. The account code is trimmed before it is looked
  // up, so "  " is reported as an empty code and " 999999 " without its blanks.
  const struct {
    json body;
    std::string pesan;
  } cases[] = {
      {body("   ", "EDC", "tunai", "112010"), "ID metode dan nama metode tidak boleh kosong"},
      {body("edc", " \t", "tunai", "112010"), "ID metode dan nama metode tidak boleh kosong"},
      {body("edc", "EDC", " tunai", "112010"),
       "Kategori metode bayar ' tunai' tidak valid. Pilih: tunai, non_tunai, atau tempo"},
      {body("edc", "EDC", "Kredit", "112010"),
       "Kategori metode bayar 'kredit' tidak valid. Pilih: tunai, non_tunai, atau tempo"},
      {body("edc", "EDC", "tunai", "  "), "Akun rekening penampung '' tidak ditemukan dalam COA"},
      {body("edc", "EDC", "tunai", " 999999 "), "Akun rekening penampung '999999' tidak ditemukan dalam COA"},
      {body("edc", "EDC", "tunai", "112090"), "Akun rekening [112090] 'Bank Lama' dalam status nonaktif"},
  };
  for (const auto& c : cases) {
    auto r = simpan(c.body);
    EXPECT_EQ(r.status, 400) << c.body.dump();
    EXPECT_EQ(r.body, envelope(c.pesan)) << c.body.dump();
  }
  EXPECT_EQ(semua(), sebelum);

  // The guards run after the body is read: no token and a bad body is the body's refusal.
  EXPECT_EQ(simpan(body("edc", "EDC", "tunai", "112010"), std::nullopt).status, 401);
  auto kasir = simpan(body("edc", "EDC", "tunai", "112010"), "admin");
  EXPECT_EQ(kasir.status, 403);
  EXPECT_EQ(kasir.body, gate("admin"));
  // Fields are missing and there is no token either: the answer is 422 and not 401, which shows
  // that the body is judged first. The wrong content type below gives 415 for the same reason.
  EXPECT_EQ(simpan(json{{"id_metode", "edc"}}, std::nullopt).status, 422);
  auto teks = zv::testing::http_request(port(), "POST", "/api/keuangan/metode-pembayaran", "id_metode=edc",
                                        {{"Content-Type", "text/plain"}});
  EXPECT_EQ(teks.status, 415);
  EXPECT_EQ(semua(), sebelum);
}

TEST_F(MetodeRoutes, SaveCreatesAndOverwritesKeepingTheSystemFlag) {
  // Blanks around the id, the name and the account code are cut off and the category is stored in
  // lower case, while keterangan keeps its blanks. The negative fee is stored as 0.00, and the
  // missing order becomes 0.
  auto r = simpan({{"id_metode", "  edc "}, {"nama_metode", " EDC Mandiri "}, {"kategori", "NON_TUNAI"},
                   {"kode_akun", " 112010 "}, {"biaya_mdr_persen", -5}, {"keterangan", "  mesin  "}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, envelope("Metode pembayaran 'EDC Mandiri' berhasil disimpan dan ditautkan ke akun [112010] "
                             "Bank Utama",
                             true));
  EXPECT_EQ(metode("edc"), "EDC Mandiri|non_tunai|112010|0.00|0|1|0|  mesin  ");

  // Written again with a fee and an order; nulls read as absent.
  r = simpan({{"id_metode", "edc"}, {"nama_metode", "EDC"}, {"kategori", "non_tunai"}, {"kode_akun", "112010"},
              {"biaya_mdr_persen", 1.5}, {"urutan", 7}, {"keterangan", nullptr}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(metode("edc"), "EDC|non_tunai|112010|1.50|0|1|7|null");

  // A deactivated built-in method overwritten: active again, still built in.
  db->exec("UPDATE metode_pembayaran SET status_aktif = 0 WHERE id_metode = 'qris_bca'");
  // The body says nothing about being active or built in. The save itself turns status_aktif back
  // to 1 and leaves apakah_sistem at 1. The null order and the absent keterangan replace the old 2
  // and the old text with 0 and null.
  r = simpan({{"id_metode", "qris_bca"}, {"nama_metode", "QRIS"}, {"kategori", "tunai"}, {"kode_akun", "111010"},
              {"biaya_mdr_persen", nullptr}, {"urutan", nullptr}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, envelope("Metode pembayaran 'QRIS' berhasil disimpan dan ditautkan ke akun [111010] Kas Laci Kasir",
                             true));
  EXPECT_EQ(metode("qris_bca"), "QRIS|tunai|111010|0.00|1|1|0|null");
}

TEST_F(MetodeRoutes, DeactivationRefusesBuiltInMethodsOnly) {
  // Only the required columns are given; the table's defaults make it an active method that is not
  // built in.
  db->exec("INSERT INTO metode_pembayaran (id_metode, nama_metode, kategori, kode_akun) VALUES "
           "('edc', 'EDC', 'non_tunai', '112010')");
  auto r = hapus("tunai");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, envelope("Metode pembayaran sistem 'Tunai' tidak boleh dinonaktifkan/dihapus"));
  EXPECT_EQ(metode("tunai"), "Tunai|tunai|111010|0.00|1|1|1|Pembayaran tunai di kasir");

  // Blanks around the id are trimmed; a second time and an unknown id are no refusal.
  for (const char* id : {"%20edc%20", "edc", "tidak-ada"}) {
    r = hapus(id);
    EXPECT_EQ(r.status, 200) << id;
    EXPECT_EQ(r.body, envelope("Metode pembayaran berhasil dinonaktifkan", true)) << id;
  }
  // The row is kept and only its active flag, the sixth value, turns to 0.
  EXPECT_EQ(metode("edc"), "EDC|non_tunai|112010|0.00|0|0|0|null");
  EXPECT_EQ(hapus("edc", "keuangan").body, gate("keuangan"));
}

TEST_F(MetodeRoutes, SaveBesideTheRetirementOfItsAccount) {
  // The save reads the account with a shared lock: either the method names an active
  // account or the save is refused. Never a method on a deleted account.
  for (int i = 0; i < 6; ++i) {
    // The X at the end keeps these codes apart from the inactive 112090 that the fixture inserts.
    const std::string kode = "11209" + std::to_string(i) + "X";
    db->exec("INSERT INTO akun_keuangan (kode_akun, nama_akun, kategori_akun, posisi_normal) VALUES ('" + kode +
             "', 'Bank " + std::to_string(i) + "', 'aset', 'debet')");
    // Each thread writes one of the two answers, and both are read only after the block has joined
    // the threads.
    HttpResponse s, h;
    {
      std::jthread a([&] {
        s = simpan({{"id_metode", "m" + std::to_string(i)}, {"nama_metode", "M"}, {"kategori", "tunai"},
                    {"kode_akun", kode}});
      });
      std::jthread b([&] { h = call("DELETE", "/api/keuangan/akun/" + kode, std::nullopt, "pemilik"); });
    }
    const std::string ada = q("SELECT COUNT(*) FROM akun_keuangan WHERE kode_akun = '" + kode + "'");
    const std::string metode_ada = q("SELECT COUNT(*) FROM metode_pembayaran WHERE id_metode = 'm" + std::to_string(i) + "'");
    // Exactly two outcomes are allowed, and the answer to the save decides which one is expected.
    // Both requests succeeding would leave a method on a deleted account, and both failing would
    // mean that one was refused without a reason.
    if (s.status == 200) {
      // Saved first: the account is in use and the delete refuses.
      EXPECT_EQ(h.status, 400) << h.body;
      EXPECT_EQ(ada, "1") << h.body;
      EXPECT_EQ(metode_ada, "1");
    } else {
      // The delete came first, so the save no longer finds the account. The message is the one for
      // an unknown code, not for an inactive one, because the row is gone.
      EXPECT_EQ(h.status, 200) << h.body;
      EXPECT_EQ(s.body, envelope("Akun rekening penampung '" + kode + "' tidak ditemukan dalam COA"));
      EXPECT_EQ(ada, "0");
      EXPECT_EQ(metode_ada, "0");
    }
  }
}

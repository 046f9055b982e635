// GET /api/keuangan/profil and PUT /api/pengaturan/profil.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "config/routes.hpp"
#include "json/writer.hpp"
#include "model/profil_apotek.hpp"
#include "service/auth_service.hpp"
#include "support/http_client.hpp"
#include "support/test_db.hpp"
#include "support_app/app_fixture.hpp"
#include "support_app/route_test.hpp"
#include "support_http/in_process_server.hpp"

namespace zv = zenvaro;
using nlohmann::json;
using zenvaro::testing::HeaderList;
using zenvaro::testing::HttpResponse;
using zenvaro::testing::InProcessServer;
using zenvaro::testing::TestDatabase;

namespace {

constexpr const char* kDefaultGet =
    R"({"data":{"alamat_lengkap":"-","id_profil":1,"kelipatan_pembulatan":100,"logo_url":null,)"
    R"("metode_pembulatan":"ke_atas","metode_ppn_default":"include","mode_produksi":0,)"
    R"("nama_apotek":"Deveva Lumora Sehat","nama_apoteker_pengelola":"-","nomor_sia":null,"nomor_sipa":null,)"
    R"("nomor_telepon":"-","pembulatan_aktif":1,"pesan_footer_struk":"Terima kasih atas kunjungan Anda",)"
    R"("ppn_default_persen":"11.00","status_pkp":"pkp"},"success":true})";


HeaderList as(const std::string& peran) { return zv::testing::bearer(peran); }

json base_body() {
  return json{{"nama_apotek", "Apotek Uji"},
              {"alamat_lengkap", "Jl. Mawar 1"},
              {"nomor_telepon", "021-555"},
              {"nomor_sia", "SIA-9"},
              {"nama_apoteker_pengelola", "Apt. Rina"},
              {"nomor_sipa", "SIPA-7"},
              {"pesan_footer_struk", "Semoga lekas sembuh"}};
}

json with(json b, const std::map<std::string, json>& extra) {
  for (const auto& [k, v] : extra) b[k] = v;
  return b;
}


class ProfilRoutes : public zv::testing::RouteTest {
 protected:
  HttpResponse get(const HeaderList& h = {}) {
    return zv::testing::http_request(port(), "GET", "/api/keuangan/profil", "", h);
  }
  HttpResponse put(const json& body, const HeaderList& h) { return put_text(body.dump(), h); }
  HttpResponse put_text(const std::string& body, const HeaderList& h) {
    return zv::testing::http_json(port(), "PUT", "/api/pengaturan/profil", body, h);
  }
  std::string column(const std::string& name) {
    return db->query_value("SELECT IFNULL(CAST(" + name +
                           " AS CHAR), '<null>') FROM profil_apotek WHERE id_profil = 1");
  }
  void reset() {
    db->exec(
        "UPDATE profil_apotek SET nama_apotek = 'Deveva Lumora Sehat', ppn_default_persen = 11.00, "
        "status_pkp = 'pkp', metode_ppn_default = 'include', pembulatan_aktif = 1, kelipatan_pembulatan = 100, "
        "metode_pembulatan = 'ke_atas', mode_produksi = 0 WHERE id_profil = 1");
  }

};

}  // namespace

TEST_F(ProfilRoutes, GetIsOpenAndServesTheRowAsStored) {
  auto anonymous = get();
  ASSERT_EQ(anonymous.status, 200);
  EXPECT_EQ(anonymous.body, kDefaultGet);
  EXPECT_EQ(get(as("kasir")).body, kDefaultGet);
  EXPECT_EQ(get({{"Authorization", "Bearer rusak"}}).body, kDefaultGet);

  db->exec(
      "ALTER TABLE profil_apotek MODIFY mode_produksi TINYINT(1) NULL; "
      "UPDATE profil_apotek SET mode_produksi = NULL, pembulatan_aktif = 0, ppn_default_persen = 12.5, "
      "nomor_sia = '', logo_url = '/uploads/logo.png' WHERE id_profil = 1");
  auto body = json::parse(get().body)["data"];
  EXPECT_TRUE(body["mode_produksi"].is_null());
  EXPECT_EQ(body["pembulatan_aktif"], 0);
  EXPECT_EQ(body["ppn_default_persen"], "12.50");
  EXPECT_EQ(body["nomor_sia"], "");
  EXPECT_EQ(body["logo_url"], "/uploads/logo.png");
}

TEST_F(ProfilRoutes, MissingOrUnreadableRow) {
  db->exec("UPDATE profil_apotek SET id_profil = 2");
  EXPECT_EQ(get().status, 404);
  EXPECT_EQ(get().body, envelope("Profil apotek belum dikonfigurasi"));
  auto put404 = put(base_body(), as("pemilik"));
  EXPECT_EQ(put404.status, 404);
  EXPECT_EQ(put404.body, envelope("Data profil apotek tidak ditemukan"));
  // Access checks come first.
  EXPECT_EQ(put(base_body(), as("kasir")).status, 403);

  db->exec("UPDATE profil_apotek SET id_profil = 1; ALTER TABLE profil_apotek MODIFY ppn_default_persen DOUBLE");
  auto r = get();
  EXPECT_EQ(r.status, 500);
  EXPECT_TRUE(json::parse(r.body)["pesan"].get<std::string>().starts_with("Gagal memuat profil apotek: ")) << r.body;

  db->exec(
      "ALTER TABLE profil_apotek MODIFY ppn_default_persen DECIMAL(5,2) NOT NULL, "
      "MODIFY nama_apotek VARCHAR(150) NULL; UPDATE profil_apotek SET nama_apotek = NULL");
  EXPECT_EQ(get().status, 500);
  auto p = put(base_body(), as("pemilik"));
  EXPECT_EQ(p.status, 500);
  EXPECT_TRUE(json::parse(p.body)["pesan"].get<std::string>().starts_with("Gagal memuat profil lama: ")) << p.body;
}

TEST_F(ProfilRoutes, PutAccessRules) {
  constexpr const char* kRole = "Akses ditolak: hanya pemilik atau apoteker";
  constexpr const char* kTax = "Akses ditolak: hanya pemilik apotek yang berwenang mengubah status PKP dan tarif PPN";
  struct Case {
    const char* name;
    std::string role;
    json body;
    int status;
    std::string body_text;
  };
  const std::vector<Case> cases = {
      {"cashier", "kasir", base_body(), 403, envelope(kRole)},
      {"store room", "gudang", with(base_body(), {{"ppn_default_persen", 11}}), 403, envelope(kRole)},
      {"capitalised owner", "Pemilik", base_body(), 403, envelope(kRole)},
      {"pharmacist sends stored status", "apoteker", with(base_body(), {{"status_pkp", "pkp"}}), 403, envelope(kTax)},
      {"pharmacist sends a rate", "apoteker", with(base_body(), {{"ppn_default_persen", 11}}), 403, envelope(kTax)},
  };
  for (const auto& c : cases) {
    auto r = put(c.body, as(c.role));
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.body, c.body_text) << c.name;
  }
  EXPECT_EQ(column("nama_apotek"), "Deveva Lumora Sehat");
  EXPECT_EQ(put(base_body(), {}).status, 401);

  // A pharmacist may change the rest; status and rate stay.
  db->exec("UPDATE profil_apotek SET status_pkp = 'non_pkp', ppn_default_persen = 12.00");
  auto ok =
      put(with(base_body(), {{"status_pkp", nullptr}, {"ppn_default_persen", nullptr}, {"kelipatan_pembulatan", 500}}),
          as("apoteker"));
  EXPECT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.body, envelope("Profil apotek dan pengaturan sistem berhasil diperbarui", true));
  EXPECT_EQ(column("status_pkp"), "non_pkp");
  EXPECT_EQ(column("ppn_default_persen"), "12.00");
  EXPECT_EQ(column("kelipatan_pembulatan"), "500");
  EXPECT_EQ(column("nama_apotek"), "Apotek Uji");
}

TEST_F(ProfilRoutes, PutNormalisesSentAndKeptValues) {
  struct Case {
    const char* name;
    const char* before;  // SQL SET clause applied to the reset row, or ""
    std::map<std::string, json> sent;
    std::map<std::string, std::string> stored;
  };
  const std::vector<Case> cases = {
      {"all given, exact values",
       "",
       {{"ppn_default_persen", 12.5},
        {"status_pkp", "non_pkp"},
        {"metode_ppn_default", "exclude"},
        {"pembulatan_aktif", false},
        {"kelipatan_pembulatan", 1},
        {"metode_pembulatan", "terdekat"},
        {"mode_produksi", true}},
       {{"ppn_default_persen", "12.50"},
        {"status_pkp", "non_pkp"},
        {"metode_ppn_default", "exclude"},
        {"pembulatan_aktif", "0"},
        {"kelipatan_pembulatan", "1"},
        {"metode_pembulatan", "terdekat"},
        {"mode_produksi", "1"}}},
      {"capitals and blanks fall back",
       "",
       {{"status_pkp", "PKP"}, {"metode_ppn_default", "Exclude"}, {"metode_pembulatan", " terdekat"}},
       {{"status_pkp", "non_pkp"}, {"metode_ppn_default", "include"}, {"metode_pembulatan", "ke_atas"}}},
      {"rounding down kept", "", {{"metode_pembulatan", "ke_bawah"}}, {{"metode_pembulatan", "ke_bawah"}}},
      {"multiple 0", "", {{"kelipatan_pembulatan", 0}}, {{"kelipatan_pembulatan", "100"}}},
      {"multiple -5", "", {{"kelipatan_pembulatan", -5}}, {{"kelipatan_pembulatan", "100"}}},
      {"rate 0", "", {{"ppn_default_persen", 0}}, {{"ppn_default_persen", "0.00"}}},
      {"rate 100", "", {{"ppn_default_persen", 100}}, {{"ppn_default_persen", "100.00"}}},
      {"texts as sent",
       "",
       {{"nama_apotek", "  Apotek Spasi  "}, {"nomor_sia", ""}, {"pesan_footer_struk", ""}},
       {{"nama_apotek", "  Apotek Spasi  "}, {"nomor_sia", ""}, {"pesan_footer_struk", ""}, {"logo_url", "/logo.png"}}},
      {"nothing optional sent keeps the row",
       "",
       {},
       {{"ppn_default_persen", "11.00"},
        {"status_pkp", "pkp"},
        {"metode_ppn_default", "include"},
        {"pembulatan_aktif", "1"},
        {"kelipatan_pembulatan", "100"},
        {"metode_pembulatan", "ke_atas"},
        {"mode_produksi", "0"}}},
      {"kept values are normalised too",
       "status_pkp = 'PKP', kelipatan_pembulatan = 0, metode_pembulatan = 'acak', metode_ppn_default = 'exclude', "
       "pembulatan_aktif = 0, mode_produksi = 1",
       {},
       {{"status_pkp", "non_pkp"},
        {"kelipatan_pembulatan", "100"},
        {"metode_pembulatan", "ke_atas"},
        {"metode_ppn_default", "exclude"},
        {"pembulatan_aktif", "0"},
        {"mode_produksi", "1"}}},
      {"null counts as absent",
       "ppn_default_persen = 7.25, metode_pembulatan = 'terdekat'",
       {{"ppn_default_persen", nullptr}, {"metode_pembulatan", nullptr}, {"mode_produksi", nullptr}},
       {{"ppn_default_persen", "7.25"}, {"metode_pembulatan", "terdekat"}}},
  };
  for (const auto& c : cases) {
    reset();
    db->exec("UPDATE profil_apotek SET logo_url = '/logo.png' WHERE id_profil = 1");
    if (*c.before) db->exec(std::string("UPDATE profil_apotek SET ") + c.before + " WHERE id_profil = 1");
    auto r = put(with(base_body(), c.sent), as("pemilik"));
    ASSERT_EQ(r.status, 200) << c.name << ": " << r.body;
    EXPECT_EQ(r.body, envelope("Profil apotek dan pengaturan sistem berhasil diperbarui", true));
    for (const auto& [col, want] : c.stored) EXPECT_EQ(column(col), want) << c.name << ": " << col;
    EXPECT_EQ(column("id_profil"), "1");
  }
}

TEST_F(ProfilRoutes, PutRuleFailuresAnswer500AndWriteNothing) {
  constexpr const char* kName = "Gagal memperbarui profil: Nama apotek tidak boleh kosong";
  constexpr const char* kRate = "Gagal memperbarui profil: Tarif PPN harus antara 0% dan 100%";
  struct Case {
    const char* name;
    const char* before;
    std::map<std::string, json> sent;
    const char* pesan;
  };
  const std::vector<Case> cases = {
      {"rate above 100", "", {{"ppn_default_persen", 100.01}}, kRate},
      {"negative rate", "", {{"ppn_default_persen", -0.5}}, kRate},
      {"blank name", "", {{"nama_apotek", "   "}}, kName},
      {"ideographic-space name", "", {{"nama_apotek", "\xE3\x80\x80"}}, kName},
      {"name is tested before rate", "", {{"nama_apotek", ""}, {"ppn_default_persen", 200}}, kName},
      {"kept rate is tested", "ppn_default_persen = 150.00", {}, kRate},
  };
  for (const auto& c : cases) {
    reset();
    if (*c.before) db->exec(std::string("UPDATE profil_apotek SET ") + c.before + " WHERE id_profil = 1");
    auto r = put(with(base_body(), c.sent), as("pemilik"));
    EXPECT_EQ(r.status, 500) << c.name;
    EXPECT_EQ(r.body, envelope(c.pesan)) << c.name;
    EXPECT_EQ(column("nama_apotek"), "Deveva Lumora Sehat") << c.name;
  }
}

TEST_F(ProfilRoutes, PutWithStoredNullProductionFlagWritesZero) {
  db->exec(
      "ALTER TABLE profil_apotek MODIFY mode_produksi TINYINT(1) NULL; UPDATE profil_apotek SET mode_produksi = NULL");
  auto r = put(base_body(), as("pemilik"));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(column("mode_produksi"), "0");
}

TEST_F(ProfilRoutes, BodyIsReadBeforeTheGuard) {
  json missing = base_body();
  missing.erase("nomor_sipa");
  const std::vector<std::pair<const char*, std::string>> bodies = {
      {"missing nomor_sipa", missing.dump()},
      {"required key null", with(base_body(), {{"nomor_sia", nullptr}}).dump()},
      {"rate as a string", with(base_body(), {{"ppn_default_persen", "11"}}).dump()},
      {"switch as a number", with(base_body(), {{"pembulatan_aktif", 1}}).dump()},
      {"production flag as a number", with(base_body(), {{"mode_produksi", 0}}).dump()},
      {"multiple with a fraction", with(base_body(), {{"kelipatan_pembulatan", 1.5}}).dump()},
      {"multiple beyond 32 bits", with(base_body(), {{"kelipatan_pembulatan", 2147483648ll}}).dump()},
  };
  for (const auto& [name, body] : bodies) {
    for (const HeaderList& h : {HeaderList{}, as("pemilik")}) {
      auto r = put_text(body, h);
      EXPECT_EQ(r.status, 422) << name;
      EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8") << name;
    }
  }
  EXPECT_EQ(column("nama_apotek"), "Deveva Lumora Sehat");
}

TEST(ProfilApotekBawaan, DefaultProfileWhenNoRow) {
  auto p = zv::model::profil_apotek_bawaan(std::nullopt);
  std::string text;
  zv::json_out::tulis(text, p);
  EXPECT_EQ(text,
            R"({"alamat_lengkap":"-","id_profil":1,"kelipatan_pembulatan":100,"logo_url":null,)"
            R"("metode_pembulatan":"ke_atas","metode_ppn_default":"include","mode_produksi":0,)"
            R"("nama_apotek":"Deveva Lumora Sehat","nama_apoteker_pengelola":"-","nomor_sia":null,"nomor_sipa":null,)"
            R"("nomor_telepon":"-","pembulatan_aktif":1,"pesan_footer_struk":null,"ppn_default_persen":"11",)"
            R"("status_pkp":"pkp"})");
  zv::model::ProfilApotekRow stored;
  stored.nama_apotek = "Tersimpan";
  EXPECT_EQ(zv::model::profil_apotek_bawaan(stored).nama_apotek, "Tersimpan");
}

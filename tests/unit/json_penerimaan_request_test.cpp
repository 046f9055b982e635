// The goods receipt's request body read by the strict reader.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "json/reader.hpp"
#include "model/pengadaan.hpp"

namespace {

using nlohmann::ordered_json;
using zenvaro::json_in::read_body;
using zenvaro::json_in::ReadError;
using zenvaro::model::SimpanPenerimaanRequest;

// "" when read; otherwise "400 ..." or "422 ..." with the composed message.
std::string outcome(const std::string& body, SimpanPenerimaanRequest* out = nullptr) {
  // Reads into a local value and moves it out only on success, so a refused body leaves the
  // caller's object as it was. A successful read replaces that object whole, with nothing left
  // over from an earlier body.
  SimpanPenerimaanRequest v{};
  ReadError e;
  if (read_body(body, v, e)) {
    if (out) *out = std::move(v);
    return "";
  }
  // The status separates text that is not valid JSON, 400, from valid JSON that does not fit the
  // request, 422.
  return std::string(e.syntax ? "400 " : "422 ") + e.composed();
}

// A line with just the required keys: update_harga_master, margin_persen and harga_jual_satuan are
// left out, so a test adds them when it needs them. The ordered type writes keys in the order
// given here.
ordered_json line() {
  return ordered_json{{"id_obat", "OBT-A"},     {"id_satuan", 2},       {"jumlah_beli", 3},
                      {"jumlah_bonus", 0.5},     {"faktor_kali", 10},    {"harga_beli", 1500},
                      {"diskon_persen", 2.5},    {"nomor_batch", "B-1"}, {"tanggal_kadaluarsa", "2028-01-31"}};
}

// Likewise leaves out the optional nomor_sp, kode_akun_kas and catatan. Callers pass their own
// list to vary the lines.
ordered_json header(ordered_json items = ordered_json::array({line()})) {
  return ordered_json{{"nomor_faktur_supplier", "F-1"}, {"id_supplier", "PBF-01"},
                      {"tanggal_faktur", "2026-01-02"}, {"tanggal_jatuh_tempo", "2026-02-01"},
                      {"jenis_pembayaran", "hutang"},   {"diskon_nominal", 0},
                      {"ppn_persen", 11},               {"items", std::move(items)}};
}

// A value written as JSON text, for numbers the builder would write otherwise (12.0).
ordered_json raw(const char* text) { return ordered_json::parse(text); }

}  // namespace

TEST(PenerimaanRequest, AWholeBodyDecodes) {
  ordered_json second = line();
  // An explicit false has to stay distinct from an absent key, which the first line covers.
  second["update_harga_master"] = false;
  second["margin_persen"] = 25;
  second["harga_jual_satuan"] = 2000.5;
  // A key that names no field, with a nested value, must be passed over without disturbing the
  // fields around it.
  second["tidak_dikenal"] = {{"a", {1, nullptr}}};
  ordered_json h = header(ordered_json::array({line(), second}));
  h["nomor_sp"] = "";
  h["kode_akun_kas"] = "111010";
  h["catatan"] = "catatan";
  SimpanPenerimaanRequest r;
  ASSERT_EQ(outcome(h.dump(), &r), "");
  EXPECT_EQ(r.nomor_faktur_supplier, "F-1");
  EXPECT_EQ(r.nomor_sp, std::optional<std::string>(""));  // given, empty
  EXPECT_EQ(r.kode_akun_kas, std::optional<std::string>("111010"));
  EXPECT_EQ(r.catatan, std::optional<std::string>("catatan"));
  EXPECT_EQ(r.jenis_pembayaran, "hutang");
  EXPECT_EQ(r.ppn_persen, 11.0);
  ASSERT_EQ(r.items.size(), 2u);
  EXPECT_EQ(r.items[0].id_satuan, 2);
  EXPECT_EQ(r.items[0].jumlah_bonus, 0.5);
  EXPECT_EQ(r.items[0].faktor_kali, 10);
  EXPECT_EQ(r.items[0].harga_beli, 1500.0);
  EXPECT_EQ(r.items[0].tanggal_kadaluarsa, "2028-01-31");
  EXPECT_FALSE(r.items[0].update_harga_master);
  EXPECT_FALSE(r.items[0].margin_persen);
  EXPECT_FALSE(r.items[0].harga_jual_satuan);
  EXPECT_EQ(r.items[1].update_harga_master, std::optional<bool>(false));
  EXPECT_EQ(r.items[1].margin_persen, std::optional<double>(25.0));
  EXPECT_EQ(r.items[1].harga_jual_satuan, std::optional<double>(2000.5));

  // Absent and null optionals alike are not given; an empty list of lines decodes.
  h = header(ordered_json::array());
  ASSERT_EQ(outcome(h.dump(), &r), "");
  EXPECT_TRUE(r.items.empty());
  // The text now carries the three keys with null, where the body before it lacked them
  // altogether.
  for (const char* k : {"nomor_sp", "kode_akun_kas", "catatan"}) h[k] = nullptr;
  ASSERT_EQ(outcome(h.dump(), &r), "");
  EXPECT_FALSE(r.nomor_sp);
  EXPECT_FALSE(r.kode_akun_kas);
  EXPECT_FALSE(r.catatan);

  // The array form, for the header and for a line, in field order, mixed with objects.
  const std::string array_form = R"(["F-2",null,"PBF-01","2026-01-02","2026-02-01","tunai","111010",1000,0,null,[)"
                                 R"(["OBT-B",3,1,0,1,12000,0,"B-2","2027-12-31",true,null,null],)" +
                                 line().dump() + "]]";
  // Values are matched by position, so an optional field that is not given still needs a null in
  // its place: 11 values for the header and 12 for a line. The second line is an object, showing
  // that the form is chosen for each value separately.
  ASSERT_EQ(outcome(array_form, &r), "");
  EXPECT_EQ(r.jenis_pembayaran, "tunai");
  EXPECT_EQ(r.diskon_nominal, 1000.0);
  EXPECT_FALSE(r.nomor_sp);
  ASSERT_EQ(r.items.size(), 2u);
  EXPECT_EQ(r.items[0].update_harga_master, std::optional<bool>(true));
  EXPECT_EQ(r.items[0].faktor_kali, 1);
  EXPECT_EQ(r.items[1].id_obat, "OBT-A");
}

TEST(PenerimaanRequest, LinesThatDoNotFitAreRefused) {
  struct Case {
    const char* key;
    const char* value;  // JSON text; nullptr removes the key
    bool ok;
  };
  // The reader checks JSON types and the range of the integer type, not business sense: a negative
  // price, a factor of -1 and a date that is no date all pass. An integer field refuses 12.0
  // although it is whole, and 2147483648 is one above what 32 bits hold. A price takes either
  // spelling of a number.
  const Case cases[] = {
      {"jumlah_bonus", nullptr, false},
      {"jumlah_bonus", "0", true},
      {"faktor_kali", "12", true},
      {"faktor_kali", "12.0", false},
      {"faktor_kali", "1.2e1", false},
      {"faktor_kali", "\"12\"", false},
      {"faktor_kali", "2147483648", false},
      {"faktor_kali", "-1", true},
      {"harga_beli", "1500.0", true},
      {"harga_beli", "\"1500\"", false},
      {"harga_beli", "-3", true},
      {"id_satuan", "null", false},
      {"nomor_batch", "7", false},
      {"tanggal_kadaluarsa", "\"bukan tanggal\"", true},
      {"update_harga_master", "false", true},
      {"update_harga_master", "true", true},
      {"update_harga_master", "null", true},
      {"update_harga_master", "\"false\"", false},
      {"update_harga_master", "0", false},
      {"margin_persen", "\"25\"", false},
      {"margin_persen", "null", true},
      {"harga_jual_satuan", "true", false},
      {"kunci_lain", "{\"x\":[1,2]}", true},
  };
  for (const auto& c : cases) {
    ordered_json l = line();
    // Assigning replaces an existing key and adds an unknown one. The text "null" sends a JSON
    // null, which is a different case from removing the key with nullptr.
    if (c.value) l[c.key] = raw(c.value);
    else l.erase(c.key);
    const std::string got = outcome(header(ordered_json::array({l})).dump());
    // Only the start is compared, because a missing key is reported for the line itself,
    // "items[0]: ", while a bad value names its field, "items[0].faktor_kali: ".
    if (c.ok) EXPECT_EQ(got, "") << c.key << "=" << (c.value ? c.value : "absent");
    else EXPECT_TRUE(got.starts_with("422 items[0]"))
        << c.key << "=" << (c.value ? c.value : "absent") << ": " << got;
  }

  // The place of the bad value is named.
  ordered_json third = line();
  // The two good lines in front show that the index counts from zero and follows the failing line.
  third["faktor_kali"] = raw("1.5");
  const std::string got = outcome(header(ordered_json::array({line(), line(), third})).dump());
  EXPECT_TRUE(got.starts_with("422 items[2].faktor_kali: ")) << got;

  // A key twice in one line, even with the same value.
  std::string twice = header().dump();
  // Edits the text directly, since a JSON object built in code cannot hold the same key twice. The
  // default header has one line, so the first occurrence found is the one in items[0].
  twice.insert(twice.find("\"jumlah_beli\""), "\"jumlah_beli\":3,");
  EXPECT_TRUE(outcome(twice).starts_with("422 items[0]: duplicate field `jumlah_beli`")) << outcome(twice);
}

TEST(PenerimaanRequest, HeadersThatDoNotFitAreRefused) {
  struct Case {
    const char* key;
    const char* value;  // nullptr removes the key
  };
  // These bodies are all well-formed JSON, so each must give 422. An optional field may be null or
  // absent, but a number in nomor_sp is still the wrong type.
  const Case cases[] = {
      {"items", nullptr}, {"items", "null"},          {"items", "{}"},           {"items", "[5]"},
      {"nomor_sp", "7"},  {"diskon_nominal", "\"0\""}, {"ppn_persen", "null"},   {"id_supplier", nullptr},
  };
  for (const auto& c : cases) {
    ordered_json h = header();
    if (c.value) h[c.key] = raw(c.value);
    else h.erase(c.key);
    EXPECT_TRUE(outcome(h.dump()).starts_with("422 ")) << c.key << ": " << outcome(h.dump());
  }
  // An array form one value short, even of an optional field, and a body cut short.
  EXPECT_TRUE(outcome(R"(["F-2",null,"PBF-01","2026-01-02","2026-02-01","tunai","111010",1000,0,null])")
                  .starts_with("422 invalid length 10"));
  // The text ends before the list closes, so this is a syntax error and not a complaint about the
  // number of values.
  EXPECT_TRUE(outcome(R"(["F-2")").starts_with("400 "));
}

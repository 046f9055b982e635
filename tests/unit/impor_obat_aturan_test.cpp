// The import's pure rules: drug codes, the normal form and the two matchers, prices.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "service/impor_obat_aturan.hpp"

namespace zv = zenvaro;
using zv::model::ItemImportObatRaw;

namespace {

// Builds one row per code with only the code set. Row i holds codes[i], which lets the cases give
// errors by the same index.
std::vector<ItemImportObatRaw> rows_with_codes(const std::vector<std::optional<std::string>>& codes) {
  std::vector<ItemImportObatRaw> rows(codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) rows[i].kode_obat = codes[i];
  return rows;
}

TEST(HitungKodeObatImpor, CodesAndErrorsOfTheTwoPasses) {
  const auto none = std::nullopt;
  // The last number a code can carry. Starting from kMax - 1, one row gets it and the next blank
  // row gets an empty code and an error, while the file's own code "X" is still kept.
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* name;
    std::vector<std::optional<std::string>> codes;
    // Codes already in the database, written in lower case here; file codes and generated codes
    // are both compared with them without regard to case.
    std::unordered_set<std::string> registered;
    // The last number in use, so generation starts one above it: 5 leads to OBT-0006.
    std::int64_t start;
    // One code per row, in row order. A row with a duplicate or registered code keeps its trimmed
    // code here as well as getting an error.
    std::vector<std::string> expected;
    // Row index, counted from zero, and message.
    std::vector<std::pair<std::size_t, std::string>> errors;
  };
  // In the first case the counter starts at 41 and the file's OBT-0100 raises it to 100 before
  // anything is generated, so the blank rows around it get 0101 and 0102. One pass in row order
  // would give the first row OBT-0042. Numbers are padded to four digits but not cut to them,
  // hence OBT-10000.
  const std::vector<Case> cases = {
      {"file codes are counted before the first generated one", {none, "OBT-0100", none}, {}, 41,
       {"OBT-0101", "OBT-0100", "OBT-0102"}, {}},
      {"registered code keeps its spelling and does not move the counter", {" obt-0042 ", none}, {"obt-0042"}, 5,
       {"obt-0042", "OBT-0006"}, {{0, "Kode obat 'obt-0042' sudah terdaftar di database"}}},
      {"duplicate in the file, case ignored", {"A1", "a1"}, {}, 0, {"A1", "a1"},
       {{1, "Kode obat 'a1' duplikat di dalam file ini"}}},
      {"a short number raises the counter", {"OBT-7", none}, {}, 3, {"OBT-7", "OBT-0008"}, {}},
      {"a plus sign reads", {"obt-+9", none}, {}, 3, {"obt-+9", "OBT-0010"}, {}},
      {"texts that are no number leave the counter",
       {"OBT-7b", "OBT-", "OBT- 9", "OBT-1.5", "OBT-+-9", "OBT-99999999999999999999", none}, {}, 2,
       {"OBT-7b", "OBT-", "OBT- 9", "OBT-1.5", "OBT-+-9", "OBT-99999999999999999999", "OBT-0003"}, {}},
      {"a negative number never lowers it", {"obt--3", none}, {}, 2, {"obt--3", "OBT-0003"}, {}},
      {"blank and empty codes are generated", {"   ", "", none}, {}, 0, {"OBT-0001", "OBT-0002", "OBT-0003"}, {}},
      {"five digits after 9999", {none}, {}, 9999, {"OBT-10000"}, {}},
      {"a taken generated code is skipped", {none, none}, {"obt-0002"}, 1, {"OBT-0003", "OBT-0004"}, {}},
      {"the last number, then none", {none, none, "X"}, {}, kMax - 1, {"OBT-9223372036854775807", "", "X"},
       {{1, std::string(zv::service::kKodeHabis)}}},
      {"a file code at the limit", {"OBT-9223372036854775807", none}, {}, 0, {"OBT-9223372036854775807", ""},
       {{1, std::string(zv::service::kKodeHabis)}}},
  };
  for (const auto& c : cases) {
    const auto rows = rows_with_codes(c.codes);
    const auto r = zv::service::hitung_kode_obat_impor(rows, c.registered, c.start);
    EXPECT_EQ(r.kode, c.expected) << c.name;
    EXPECT_EQ(r.galat, c.errors) << c.name;
  }
}

// Letters and digits outside ASCII count too, so the input is handled as characters rather than
// bytes. Text made only of punctuation gives an empty form, which the matchers below have to treat
// specially.
TEST(BentukNormal, KeepsOnlyLettersAndDigitsInLowerCase) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Obat Bebas Terbatas", "obatbebasterbatas"},
      {"Alat Kesehatan (Alkes)", "alatkesehatanalkes"},
      {"Vitamin C 500", "vitaminc500"},
      {"\u00a0 \u00c4rzte-Bedarf\t", "\u00e4rztebedarf"},
      {"\u0661\u0662 \u2167 \u00bd\u2122", "\u0661\u0662\u2177\u00bd"},  // Nd, Nl lower-cased, No; a symbol dropped
      {" - ", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(zv::service::bentuk_normal(in), out) << in;
}

// Prepares names through entri_cocok, as the matchers expect them. Order is kept because the
// earliest matching entry wins.
std::vector<zv::model::EntriCocok> entries(const std::vector<std::pair<std::int32_t, std::string>>& names) {
  std::vector<zv::model::EntriCocok> out;
  for (const auto& [id, name] : names) out.push_back(zv::service::entri_cocok(id, name));
  return out;
}

// Forms are compared in both directions: "vitamin c" becomes vitaminc, which contains vitamin,
// while "VIT" becomes vit, which is contained in it.
TEST(CariKategoriCocok, FirstCategoryWhoseFormContainsOrIsContained) {
  const auto list = entries({{1, "Analgesik"}, {2, "Vitamin"}});
  // The name "---" has an empty form, and an empty string is contained in any text, so "vitamin"
  // gets 5 and not 2. A text whose own form is empty matches nothing, even against this entry.
  const auto with_blank_name = entries({{5, "---"}, {2, "Vitamin"}});
  struct Case {
    const char* text;
    const std::vector<zv::model::EntriCocok>* list;
    std::optional<std::int32_t> id;
  };
  const std::vector<Case> cases = {
      {"vitamin c", &list, 2},  {"VIT", &list, 2},  {"Analgesik & Antipiretik", &list, 1},
      {"-", &list, std::nullopt}, {"", &list, std::nullopt}, {" \t", &list, std::nullopt},
      {"Obat", &list, std::nullopt}, {"vitamin", &with_blank_name, 5}, {"-", &with_blank_name, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(zv::service::cari_kategori_cocok(c.text, *c.list), c.id) << c.text;
}

TEST(CariGolonganCocok, FirstPassThenTheSevenRules) {
  // Order matters here. "obat" is contained in several forms and gets the first, 1. "Bebas
  // Terbatas" gets 2, because bebasterbatas neither contains obatbebas nor is contained in it.
  const auto classes = entries({{1, "Obat Bebas"},
                                {2, "Obat Bebas Terbatas"},
                                {3, "Obat Keras"},
                                {4, "Narkotika"},
                                {5, "Psikotropika"},
                                {6, "Obat Herbal"},
                                {7, "Alat Kesehatan"}});
  // "jamu keras" fits rule 1 for the herbal class and rule 5 for the hard one. The answer 3 shows
  // that each class is tried against the rules before the next class is looked at.
  const auto keras_first = entries({{3, "Obat Keras"}, {6, "Obat Herbal"}});
  // Has no medical device class, so a text that rule 2 recognises still finds nothing.
  const auto no_alkes = entries({{1, "Obat Bebas"}, {6, "Obat Herbal"}});
  struct Case {
    const char* text;
    const std::vector<zv::model::EntriCocok>* list;
    std::optional<std::int32_t> id;
  };
  const std::vector<Case> cases = {
      {"Bebas Terbatas", &classes, 2},          // first pass
      {"Narkotik", &classes, 4},                // first pass: contained in narkotika
      {"obat", &classes, 1},                    // first pass: the first form that contains it
      {"OHT", &classes, 6},                     // rule 1
      {"Jamu Tradisional", &classes, 6},        // rule 1
      {"Fitofarmaka", &classes, 6},             // rule 1
      {"Alkes", &classes, 7},                   // rule 2
      {"Kosmetik", &no_alkes, std::nullopt},    // rule 2 needs such a class
      {"G. Bebas Terbatas (W)", &classes, 2},   // rule 3; rule 4 does not hold with terbatas
      {"Daftar Bebas (W)", &classes, 1},        // rule 4
      {"Keras (K)", &classes, 3},               // rule 5
      {"golongan narkotik I", &classes, 4},     // rule 6
      {"Gol. Psiko", &classes, 5},              // rule 7
      {"jamu keras", &keras_first, 3},          // the list before the rules
      {"-", &classes, std::nullopt},
      {"Suplemen", &classes, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(zv::service::cari_golongan_cocok(c.text, *c.list), c.id) << c.text;
}

TEST(HargaImpor, AutomaticPriceMarginAndTiers) {
  using zv::service::harga_tingkat_otomatis;
  using zv::service::hitung_harga_jual_otomatis;
  using zv::service::margin_turunan;
  struct Otomatis {
    double beli, margin, jual;
  };
  // The marked-up price goes up to the next full hundred: 1000 with 25 percent is 1250, giving
  // 1300. A margin of -50 on 1234 would give 617, so the purchase price is returned instead,
  // without rounding.
  for (const auto& c : std::vector<Otomatis>{{1000, 25, 1300},
                                             {1234, 0, 1300},
                                             {1234, -50, 1234},  // below the purchase price
                                             {1000, 10, 1100},
                                             {3000, 10, 3300},  // 33.00000000000001 stands for 33
                                             {3000, 25, 3800},
                                             {0.5, 25, 100}})
    EXPECT_EQ(hitung_harga_jual_otomatis(c.beli, c.margin), c.jual) << c.beli << " " << c.margin;

  struct Margin {
    double beli, jual, margin;
  };
  // The margin is rounded to a whole percent with halves going away from zero: 1255 on 1000 is
  // 25.5 and gives 26, while 995 is -0.5 and gives -1.
  for (const auto& c : std::vector<Margin>{{1000, 1255, 26},
                                           {1000, 1145, 15},  // 14.499999999999998 stands for 14.5
                                           {3000, 2000, -33},
                                           {1000, 900, -10},
                                           {1000, 1500, 50},
                                           {1000, 1005, 1},
                                           {1000, 995, -1}})
    EXPECT_EQ(margin_turunan(c.beli, c.jual), c.margin) << c.beli << " " << c.jual;

  struct Tingkat {
    double beli, margin, k, harga;
  };
  // Only the share k of the margin is added, then the price goes up to a full hundred. For 3000 at
  // 25 percent the margin is 750: k 0.8 adds 600 for 3600, 0.7 adds 525 for 3525 and so 3600, and
  // 0.5 adds 375 for 3375 and so 3400.
  for (const auto& c : std::vector<Tingkat>{{3000, 25, 0.8, 3600},
                                            {3000, 25, 0.7, 3600},
                                            {3000, 25, 0.5, 3400},
                                            {1000, 50, 0.8, 1400},
                                            {1000, 50, 0.7, 1400},
                                            {1000, 50, 0.5, 1300},
                                            {1000, 25, 0.8, 1200},
                                            {1000, 25, 0.7, 1200},
                                            {1000, 25, 0.5, 1200}})
    EXPECT_EQ(harga_tingkat_otomatis(c.beli, c.margin, c.k), c.harga) << c.beli << " " << c.margin << " " << c.k;
}

}  // namespace

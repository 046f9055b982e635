// The streaming JSON writer gives the same bytes as the tree writer through http::json.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "http/json_writer.hpp"
#include "model/obat.hpp"

namespace zenvaro {
namespace {

std::string lewat_pohon(const auto& v) {
  return json_out::nilai(v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string lewat_teks(const auto& v) {
  std::string out;
  json_out::tulis(out, v);
  return out;
}

TEST(JsonWriter, StringsAsTheTreeWritesThem) {
  const std::vector<std::string> cases = {
      "", "biasa", "kutip \" dan \\ garis", "\b\f\n\r\t", std::string("\x00\x01\x1f\x7f", 4), "/ tidak lolos",
      "Médika 30°C 漢字 😀",
      "\xff", "abc\xc3", "\xc3\x28", "\xe2\x82", "\xed\xa0\x80", "\xc0\xaf", "\xf4\x90\x80\x80", "a\x80" "b\xe2\x82" "c",
  };
  for (const auto& s : cases) EXPECT_EQ(lewat_teks(s), lewat_pohon(s)) << s;
}

TEST(JsonWriter, NumbersAsTheTreeWritesThem) {
  const std::vector<double> doubles = {0.0, -0.0, 10.0, 10.5, 0.1, 1.0 / 3, 1e15, 1e16, 1e20, 1e-5, 1e-7, -12000.0,
                                       std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                                       NAN, INFINITY, -INFINITY};
  for (double d : doubles) {
    EXPECT_EQ(lewat_teks(d), lewat_pohon(d)) << d;
    EXPECT_EQ(lewat_teks(db::Angka{d}), lewat_pohon(db::Angka{d})) << d;
  }
  EXPECT_EQ(lewat_teks(std::numeric_limits<std::int64_t>::min()), lewat_pohon(std::numeric_limits<std::int64_t>::min()));
  EXPECT_EQ(lewat_teks(std::numeric_limits<std::uint64_t>::max()), lewat_pohon(std::numeric_limits<std::uint64_t>::max()));
  EXPECT_EQ(lewat_teks(std::int8_t{-7}), lewat_pohon(std::int8_t{-7}));
  EXPECT_EQ(lewat_teks(true), lewat_pohon(true));
  EXPECT_EQ(lewat_teks(db::Decimal{"11.00"}), lewat_pohon(db::Decimal{"11.00"}));
  EXPECT_EQ(lewat_teks(db::Date{2026, 1, 31}), lewat_pohon(db::Date{2026, 1, 31}));
  EXPECT_EQ(lewat_teks(db::DateTime{{2026, 1, 31}, 8, 5, 9, 123}), lewat_pohon(db::DateTime{{2026, 1, 31}, 8, 5, 9, 123}));
}

TEST(JsonWriter, DrugListAsTheTreeWritesIt) {
  model::ObatResponse a;
  a.id_obat = "OBT-1";
  a.nama_obat = "Obat \"A\"\n";
  a.id_kategori = 3;
  a.nama_kategori = "Umum";
  a.stok_sekarang = 10;
  a.margin_jual_persen = 12.5;
  a.lokasi_rak = "R\xff";
  a.satuan_list = {{1, "Box", 10, 1000, std::nullopt, true, false, 10, 9.5, 0, 0},
                   {2, "Tablet", 1, 100, "899", false, true, 1, 0.9, 0.8, NAN}};
  a.batch_aktif = {{7, "B1", "2027-01-31", 5, 480, std::nullopt, 600, "aktif"}};
  a.daftar_indikasi = {"Demam", "Nyeri"};
  model::ObatResponse b;  // every optional empty, every list empty
  const std::vector<model::ObatResponse> daftar = {a, b};
  EXPECT_EQ(lewat_teks(daftar), json_out::nilai(daftar).dump(-1, ' ', false,
                                                                       nlohmann::json::error_handler_t::replace));
  EXPECT_EQ(lewat_teks(std::vector<model::ObatResponse>{}), "[]");
}

}  // namespace
}  // namespace zenvaro

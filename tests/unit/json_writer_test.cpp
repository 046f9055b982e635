// The JSON writer's text: escapes, invalid UTF-8, numbers, sorted keys of nested records.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "json/writer.hpp"
#include "model/obat.hpp"

namespace zenvaro {
namespace {

// The abbreviated template hands each value to tulis with its own static type, so the overload
// under test is the one picked for exactly that type, be it bool, int8_t or a vector of records.
// The string starts empty, so the result is the text of that one call.
std::string teks(const auto& v) {
  std::string out;
  json_out::tulis(out, v);
  return out;
}

TEST(JsonWriter, Strings) {
  // Bytes that are not valid UTF-8 become U+FFFD, the bytes ef bf bd. A sequence cut short (e2 82)
  // gives one; a surrogate (ed a0 80), an overlong form (c0 af) or a code point past U+10FFFF
  // gives one per byte. A good byte after a bad lead is kept, so c3 28 ends in a parenthesis.
  // Literals are split because a hex escape swallows every hex digit after it, such as the b after
  // \x80. The control characters need the explicit length 4, or the leading NUL would end the
  // string.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "\"\""},
      {"biasa", "\"biasa\""},
      {"kutip \" dan \\ garis", "\"kutip \\\" dan \\\\ garis\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f" "\""},
      {"/ tidak lolos", "\"/ tidak lolos\""},
      {"Médika 30°C 漢字 😀", "\"Médika 30°C 漢字 😀\""},
      {"\xff", "\"\xef" "\xbf" "\xbd" "\""},
      {"abc\xc3", "\"abc\xef" "\xbf" "\xbd" "\""},
      {"\xc3\x28", "\"\xef" "\xbf" "\xbd" "(\""},
      {"\xe2\x82", "\"\xef" "\xbf" "\xbd" "\""},
      {"\xed\xa0\x80", "\"\xef" "\xbf" "\xbd" "\xef" "\xbf" "\xbd" "\xef" "\xbf" "\xbd" "\""},
      {"\xc0\xaf", "\"\xef" "\xbf" "\xbd" "\xef" "\xbf" "\xbd" "\""},
      {"\xf4\x90\x80\x80", "\"\xef" "\xbf" "\xbd" "\xef" "\xbf" "\xbd" "\xef" "\xbf" "\xbd" "\xef" "\xbf" "\xbd" "\""},
      {"a\x80" "b\xe2\x82" "c", "\"a\xef" "\xbf" "\xbd" "b\xef" "\xbf" "\xbd" "c\""},
      // Longer texts are scanned eight bytes at a time: what needs a look at every place.
      {"Paracetamol 500 mg \"forte\" isi 10", "\"Paracetamol 500 mg \\\"forte\\\" isi 10\""},
      {"abcdefgh\\ijklmnop\nqrstuvw\x01", "\"abcdefgh\\\\ijklmnop\\nqrstuvw\\u0001\""},
      {"abcdefghijklmno\x1f", "\"abcdefghijklmno\\u001f\""},
      {"Rak penyimpanan 25\xc2\xb0" "C kering", "\"Rak penyimpanan 25\xc2\xb0" "C kering\""},
      {"abcdefghijklmnop\xff", "\"abcdefghijklmnop\xef" "\xbf" "\xbd" "\""},
      {"abcdefgh\xed\xa0\x80" "ijklmnop", "\"abcdefgh\xef" "\xbf" "\xbd" "\xef" "\xbf" "\xbd" "\xef" "\xbf" "\xbd" "ijklmnop\""},
      {"~~~~~~~~\x7f\x7f~~~~~~~~ !#", "\"~~~~~~~~\x7f\x7f~~~~~~~~ !#\""},
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(teks(in), expected) << in;
}

TEST(JsonWriter, Numbers) {
  // Whole values keep a ".0" below 1e15 and take an exponent from there on, with a sign and at
  // least two digits. JSON has no NaN or infinity, so these become null.
  const std::vector<std::pair<double, std::string>> doubles = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {10.0, "10.0"},
      {10.5, "10.5"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {1e15, "1e+15"},
      {1e16, "1e+16"},
      {1e20, "1e+20"},
      {1e-5, "1e-05"},
      {1e-7, "1e-07"},
      {-12000.0, "-12000.0"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {NAN, "null"},
      {INFINITY, "null"},
      {-INFINITY, "null"},
  };
  for (const auto& [d, expected] : doubles) {
    EXPECT_EQ(teks(d), expected) << d;
    // The wrapper has to give the same text as the bare double, null for NaN included.
    EXPECT_EQ(teks(db::Angka{d}), expected) << d;
  }
  // Whole values take a shorter way: the same text as nlohmann's, up to 10^15 and past it.
  std::vector<double> whole = {1, -1, 7, 100, 999999, 1e14, 1e15 - 1, -(1e15 - 1), 1e15, 1e15 + 2, 9007199254740992.0};
  // The series runs 3, 22, 155 and on, and each step adds d, -d and a multiple of ten: 22 gives
  // 22, -22 and 70. That mixes signs, digit counts and trailing zeros on both sides of 1e15.
  for (double d = 3; d < 1e17; d = d * 7 + 1) whole.insert(whole.end(), {d, -d, std::trunc(d / 3) * 10});
  for (double d : whole) {
    std::array<char, 64> buf;
    // to_chars writes no terminating NUL and returns the end of the text, so the string is built
    // from the two pointers.
    const std::string expected(buf.data(), nlohmann::detail::to_chars(buf.data(), buf.data() + buf.size(), d));
    EXPECT_EQ(teks(d), expected) << d;
  }
  // The lowest int64 has no positive counterpart in its own type, and the highest uint64 does not
  // fit a signed one, so neither may pass through a plain int64 negation or cast.
  EXPECT_EQ(teks(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(teks(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  // int8_t is usually a character type; it must still come out as a number.
  EXPECT_EQ(teks(std::int8_t{-7}), "-7");
  EXPECT_EQ(teks(true), "true");
  EXPECT_EQ(teks(db::Decimal{"11.00"}), R"("11.00")");
  EXPECT_EQ(teks(db::Date{2026, 1, 31}), R"("2026-01-31")");
  // Parts are padded to fixed widths and the last member counts microseconds, so 123 becomes
  // .000123.
  EXPECT_EQ(teks(db::DateTime{{2026, 1, 31}, 8, 5, 9, 123}), R"("2026-01-31T08:05:09.000123")");
}

TEST(JsonWriter, DrugListWithSortedKeys) {
  model::ObatResponse a;
  a.id_obat = "OBT-1";
  a.nama_obat = "Obat \"A\"\n";
  a.id_kategori = 3;
  a.nama_kategori = "Umum";
  a.stok_sekarang = 10;
  a.margin_jual_persen = 12.5;
  a.lokasi_rak = "R\xff";
  // Values are positional, so a new or moved member shifts them. The last four are the general,
  // wholesale, partner and employee prices; NAN in the last one must be written as null.
  a.satuan_list = {{1, "Box", 10, 1000, std::nullopt, true, false, 10, 9.5, 0, 0},
                   {2, "Tablet", 1, 100, "899", false, true, 1, 0.9, 0.8, NAN}};
  a.batch_aktif = {{7, "B1", "2027-01-31", 5, 480, std::nullopt, 600, "aktif"}};
  a.daftar_indikasi = {"Demam", "Nyeri"};
  model::ObatResponse b;  // every optional empty, every list empty
  const std::vector<model::ObatResponse> daftar = {a, b};
  // The whole text is compared, so a renamed, added or misplaced key fails here. Keys are in byte
  // order at every level, and faktor_kali stays an integer (10) while prices are doubles (1000.0).
  EXPECT_EQ(teks(daftar),
            "[{\"aturan_pakai_default\":null,\"batch_aktif\":[{\"harga_beli_satuan_dasar\":480.0,\"harga_jual_satuan_dasar\":600.0,\"id_batch\":7,\"margin_persen\":null,\"nomor_batch\":\"B1\",\"sisa_stok\":5.0,\"status_batch\":\"aktif\",\"tanggal_kadaluarsa\":\"2027-01-31\"}],\"daftar_indikasi\":[\"Demam\",\"Nyeri\"],\"id_golongan\":null,\"id_kategori\":3,\"id_obat\":\"OBT-1\",\"indikasi_singkat\":null,\"kandungan_zat_aktif\":null,\"kondisi_penyimpanan\":\"\",\"lokasi_rak\":\"R\xef" "\xbf" "\xbd" "\",\"margin_jual_persen\":12.5,\"nama_golongan\":null,\"nama_kategori\":\"Umum\",\"nama_obat\":\"Obat \\\"A\\\"\\n\",\"satuan_dasar\":\"\",\"satuan_list\":[{\"apakah_satuan_beli\":true,\"apakah_satuan_jual\":false,\"barcode\":null,\"faktor_kali\":10,\"harga_beli\":1000.0,\"harga_grosir\":9.5,\"harga_karyawan\":0.0,\"harga_mitra\":0.0,\"harga_umum\":10.0,\"id_satuan\":1,\"nama_satuan\":\"Box\"},{\"apakah_satuan_beli\":false,\"apakah_satuan_jual\":true,\"barcode\":\"899\",\"faktor_kali\":1,\"harga_beli\":100.0,\"harga_grosir\":0.9,\"harga_karyawan\":null,\"harga_mitra\":0.8,\"harga_umum\":1.0,\"id_satuan\":2,\"nama_satuan\":\"Tablet\"}],\"status_aktif\":true,\"stok_minimal\":0.0,\"stok_sekarang\":10.0},{\"aturan_pakai_default\":null,\"batch_aktif\":[],\"daftar_indikasi\":[],\"id_golongan\":null,\"id_kategori\":null,\"id_obat\":\"\",\"indikasi_singkat\":null,\"kandungan_zat_aktif\":null,\"kondisi_penyimpanan\":\"\",\"lokasi_rak\":null,\"margin_jual_persen\":0.0,\"nama_golongan\":null,\"nama_kategori\":null,\"nama_obat\":\"\",\"satuan_dasar\":\"\",\"satuan_list\":[],\"status_aktif\":true,\"stok_minimal\":0.0,\"stok_sekarang\":0.0}]");
  EXPECT_EQ(teks(std::vector<model::ObatResponse>{}), "[]");
}

}  // namespace
}  // namespace zenvaro

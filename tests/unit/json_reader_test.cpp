/*
 * Feeds JSON text to the strict reader and compares the complete message: status, path, wording,
 * line and column. Each request struct is described with ZV_DESCRIBE_STRUCT, which gives the
 * reader the struct's name and its fields in order; objects are then matched by key and arrays by
 * position. The outcome helpers turn a read into one string, empty on success, with 400 for broken
 * JSON and 422 for JSON that does not fit the type. Typed reads go through read_body and untyped
 * ones through read_any_body, which has a depth limit of its own.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json/reader.hpp"

namespace {

struct LoginRequest {
  std::string username;
  std::string password;
};
// The order given here is also the order of the array form and of the check for missing fields: an
// empty object is reported for username, not password.
ZV_DESCRIBE_STRUCT(LoginRequest, username, password)

struct SatuanInputRequest {
  std::string nama_satuan;
  std::int32_t faktor_kali;
  // Being optional, this key may be absent from an object, but it still counts in the array form:
  // ["Box"] is refused with a message that speaks of 3 elements.
  std::optional<std::string> barcode;
};
ZV_DESCRIBE_STRUCT(SatuanInputRequest, nama_satuan, faktor_kali, barcode)

struct Semua {
  // Covers each kind of field the reader handles: text, three integer widths, a floating number, a
  // flag, an optional and a list of structs.
  std::string teks;
  std::int8_t kecil;
  std::int32_t sedang;
  std::int64_t besar;
  double harga;
  bool aktif;
  std::optional<std::string> catatan;
  std::vector<SatuanInputRequest> satuan_list;
};
ZV_DESCRIBE_STRUCT(Semua, teks, kecil, sedang, besar, harga, aktif, catatan, satuan_list)

struct Satu {
  // A single field, needed for the singular "1 element" in the length message.
  std::string nama_file;
};
ZV_DESCRIBE_STRUCT(Satu, nama_file)

using zenvaro::json_in::read_any_body;
using zenvaro::json_in::read_body;
using zenvaro::json_in::ReadError;

// "" when read; otherwise "400 ..." or "422 ..." with the composed message.
template <class T>
std::string outcome(const std::string& body) {
  T v{};
  ReadError e;
  if (read_body(body, v, e)) return "";
  return std::string(e.syntax ? "400 " : "422 ") + e.composed();
}

// Reads into an untyped JSON value, so no field can be missing or of the wrong type.
std::string any_outcome(const std::string& body) {
  nlohmann::json v;
  ReadError e;
  if (read_any_body(body, v, e)) return "";
  return std::string(e.syntax ? "400 " : "422 ") + e.composed();
}

struct Case {
  const char* body;
  const char* expected;
};

TEST(JsonReader, LoginBodies) {
  // Columns count from 1, and a scalar of the wrong type is reported at its last character: in
  // {"username":5} the digit is column 13. A missing field is reported at the closing brace. The
  // path prefix appears once reading of a value has begun, so a missing colon has none while an
  // unfinished string has "username: ". Too few array elements give 422, but one too many gives
  // 400. Numbers are checked for form and range before the type is compared, so 01 and 1e999 are
  // syntax errors even in a string field.
  const Case cases[] = {
      {"", "400 EOF while parsing a value at line 1 column 0"},
      {"   \n ", "400 EOF while parsing a value at line 2 column 1"},
      {R"({"username":"kasir"})", "422 missing field `password` at line 1 column 20"},
      {R"({"password":"x"})", "422 missing field `username` at line 1 column 16"},
      {R"({})", "422 missing field `username` at line 1 column 2"},
      {R"({"username":5})", "422 username: invalid type: integer `5`, expected a string at line 1 column 13"},
      {R"({"username":"a","username":"b"})", "422 duplicate field `username` at line 1 column 26"},
      {"{\"username\":\"a\",\"username\"  \n :\"b\"}", "422 duplicate field `username` at line 2 column 1"},
      {"[]", "422 invalid length 0, expected struct LoginRequest with 2 elements at line 1 column 2"},
      {R"(["a"])", "422 invalid length 1, expected struct LoginRequest with 2 elements at line 1 column 5"},
      {"null", "422 invalid type: null, expected struct LoginRequest at line 1 column 4"},
      {"5", "422 invalid type: integer `5`, expected struct LoginRequest at line 1 column 1"},
      {R"("x")", "422 invalid type: string \"x\", expected struct LoginRequest at line 1 column 3"},
      {"true", "422 invalid type: boolean `true`, expected struct LoginRequest at line 1 column 4"},
      {"x", "400 expected value at line 1 column 1"},
      {"nul", "400 EOF while parsing a value at line 1 column 3"},
      {"nulx", "400 expected ident at line 1 column 4"},
      {R"(["a","b","c"])", "400 trailing characters at line 1 column 10"},
      {R"(["a","b",])", "400 trailing comma at line 1 column 10"},
      {R"(["a" "b"])", "400 expected `,` or `]` at line 1 column 6"},
      {R"(["a",])", "400 trailing comma at line 1 column 6"},
      {R"(["a",5])", "422 [1]: invalid type: integer `5`, expected a string at line 1 column 6"},
      {"{", "400 EOF while parsing an object at line 1 column 1"},
      {"[", "400 EOF while parsing a list at line 1 column 1"},
      {R"({"username")", "400 EOF while parsing an object at line 1 column 11"},
      {R"({"username" 5})", "400 expected `:` at line 1 column 13"},
      {R"({"username":)", "400 username: EOF while parsing a value at line 1 column 12"},
      {R"({"username":"ab)", "400 username: EOF while parsing a string at line 1 column 15"},
      {R"({"username":"a" "password":"b"})", "400 expected `,` or `}` at line 1 column 17"},
      {R"({"username":"a",})", "400 trailing comma at line 1 column 17"},
      {R"({5:1})", "400 key must be a string at line 1 column 2"},
      {R"({"username":tru})", "400 username: expected ident at line 1 column 16"},
      {R"({"username":"a\q"})", "400 username: invalid escape at line 1 column 16"},
      {R"({"username":"\u12G4"})", "400 username: invalid escape at line 1 column 19"},
      {R"({"username":"\u12)", "400 username: EOF while parsing a string at line 1 column 17"},
      {R"({"username":"\udc00"})", "400 username: lone leading surrogate in hex escape at line 1 column 19"},
      {R"({"username":"\ud800\u0041"})", "400 username: lone leading surrogate in hex escape at line 1 column 25"},
      {R"({"username":"\ud800x"})", "400 username: unexpected end of hex escape at line 1 column 20"},
      {"{\"username\":\"a\x01\"}", "400 username: control character (\\u0000-\\u001F) found while parsing a string at line 1 column 15"},
      {"{\"username\":\"\xff\"}", "400 username: invalid unicode code point at line 1 column 15"},
      {R"({"username":01})", "400 username: invalid number at line 1 column 14"},
      {R"({"username":1e999})", "400 username: number out of range at line 1 column 17"},
      {R"({"username":-})", "400 username: invalid number at line 1 column 14"},
      {R"({"username":1.})", "400 username: invalid number at line 1 column 15"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<LoginRequest>(c.body), c.expected) << "body: " << c.body;
}

TEST(JsonReader, ReadsObjectsArraysUnknownKeysAndTrailingBytes) {
  LoginRequest r;
  ReadError e;
  ASSERT_TRUE(read_body(R"(["kasir", "rahasia"])", r, e));
  EXPECT_EQ(r.username, "kasir");
  EXPECT_EQ(r.password, "rahasia");

  // Keys that name no field are skipped whatever they hold; other letter case is another key.
  const std::string body = R"({"Username":1,"x":{"a":[1,2.5e3,{"b":null}],"c":"\u00e9\ud83d\ude00"},
                              "password":"p\"w","username":"u\n\u0041"} and then anything)";
  // Reading stops at the brace that closes the body, so the words after it do not matter.
  // "Username" holds a number without causing an error because it is not the key username.
  ASSERT_TRUE(read_body(body, r, e)) << e.composed();
  EXPECT_EQ(r.username, "u\nA");
  EXPECT_EQ(r.password, "p\"w");
}

TEST(JsonReader, FieldKinds) {
  // Uses the limits of the integer types, an integer for the floating field, and a list that mixes
  // the object and array forms.
  const std::string ok = R"({"teks":"t","kecil":-128,"sedang":2147483647,"besar":-9223372036854775808,
    "harga":7,"aktif":false,"catatan":null,"satuan_list":[{"nama_satuan":"Box","faktor_kali":10},
    ["Strip",1,"899"]]})";
  Semua s;
  ReadError e;
  ASSERT_TRUE(read_body(ok, s, e)) << e.composed();
  EXPECT_EQ(s.kecil, -128);
  EXPECT_EQ(s.besar, INT64_MIN);
  EXPECT_EQ(s.harga, 7.0);
  EXPECT_FALSE(s.catatan.has_value());
  ASSERT_EQ(s.satuan_list.size(), 2u);
  EXPECT_FALSE(s.satuan_list[0].barcode.has_value());
  EXPECT_EQ(s.satuan_list[1].barcode.value(), "899");

  // Stops just after the bracket that opens satuan_list, with each required field before it filled
  // in, so the cases that use it supply the list's contents and the closing brackets. It is 81
  // bytes long, which puts their first character at column 82.
  const std::string head = R"({"teks":"t","kecil":1,"sedang":1,"besar":1,"harga":1,"aktif":true,"satuan_list":[)";
  // An integer too large for its field is an invalid value, while a number with a fraction or
  // exponent is an invalid type, even 1e2. So are -0 and 18446744073709551616, which no 64-bit
  // integer holds and which is read as floating. Maps and lists are reported just before their
  // opening bracket: in {"teks":{"a":1}} that is column 8, the colon. A bad value is reported at
  // once, before later fields are found missing.
  const Case cases[] = {
      {R"({"teks":"t","kecil":128})", "422 kecil: invalid value: integer `128`, expected i8 at line 1 column 23"},
      {R"({"teks":"t","sedang":1.5})", "422 sedang: invalid type: floating point `1.5`, expected i32 at line 1 column 24"},
      {R"({"teks":"t","sedang":3000000000})",
       "422 sedang: invalid value: integer `3000000000`, expected i32 at line 1 column 31"},
      {R"({"teks":"t","sedang":-3000000000})",
       "422 sedang: invalid value: integer `-3000000000`, expected i32 at line 1 column 32"},
      {R"({"teks":"t","sedang":1e2})", "422 sedang: invalid type: floating point `100.0`, expected i32 at line 1 column 24"},
      {R"({"teks":"t","sedang":-0})", "422 sedang: invalid type: floating point `-0.0`, expected i32 at line 1 column 23"},
      {R"({"teks":"t","besar":18446744073709551616})",
       "422 besar: invalid type: floating point `1.8446744073709552e19`, expected i64 at line 1 column 40"},
      {R"({"teks":"t","besar":9223372036854775808})",
       "422 besar: invalid value: integer `9223372036854775808`, expected i64 at line 1 column 39"},
      {R"({"teks":"t","harga":"11"})", "422 harga: invalid type: string \"11\", expected f64 at line 1 column 24"},
      {R"({"teks":"t","aktif":1})", "422 aktif: invalid type: integer `1`, expected a boolean at line 1 column 21"},
      {R"({"teks":null})", "422 teks: invalid type: null, expected a string at line 1 column 12"},
      {R"({"teks":{"a":1}})", "422 teks: invalid type: map, expected a string at line 1 column 8"},
      {R"({"teks":"t","catatan":5})", "422 catatan: invalid type: integer `5`, expected a string at line 1 column 23"},
      {R"({"teks":"t","satuan_list":{}})",
       "422 satuan_list: invalid type: map, expected a sequence at line 1 column 26"},
      {R"({"teks":"t","kecil":1,"sedang":1,"besar":1,"harga":1,"aktif":true})",
       "422 missing field `satuan_list` at line 1 column 66"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<Semua>(c.body), c.expected) << "body: " << c.body;

  // Positions inside the list of units, across lines.
  const Case nested[] = {
      {"{\"nama_satuan\":\"Box\",\"faktor_kali\":10},\n  {\"nama_satuan\":\"Strip\",\"faktor_kali\":\"x\"}]}",
       "422 satuan_list[1].faktor_kali: invalid type: string \"x\", expected i32 at line 2 column 42"},
      {"{\"nama_satuan\":\"Box\"}]}",
       "422 satuan_list[0]: missing field `faktor_kali` at line 1 column 102"},
      {"[\"Box\"]]}",
       "422 satuan_list[0]: invalid length 1, expected struct SatuanInputRequest with 3 elements at line 1 column 88"},
      {"{\"nama_satuan\":\"Box\",\"faktor_kali\":1} {}]}", "400 satuan_list: expected `,` or `]` at line 1 column 120"},
      {"5]}", "422 satuan_list[0]: invalid type: integer `5`, expected struct SatuanInputRequest at line 1 column 82"},
  };
  for (const auto& c : nested) EXPECT_EQ(outcome<Semua>(head + c.body), c.expected) << "body: " << c.body;
}

TEST(JsonReader, StructNameAndCountInMessages) {
  // One field gives "1 element"; the structs with more fields give "elements".
  EXPECT_EQ(outcome<Satu>("[]"), "422 invalid length 0, expected struct Satu with 1 element at line 1 column 2");
  EXPECT_EQ(outcome<Satu>("{\"nama_file\":\"a\"}"), "");
}

TEST(JsonReader, UntypedValueDepthLimit) {
  // Gives n arrays, one inside the other, the innermost empty.
  auto nested = [](int n) { return std::string(static_cast<std::size_t>(n), '[') + std::string(static_cast<std::size_t>(n), ']'); };
  EXPECT_EQ(any_outcome(nested(127)), "");
  std::string location;
  // The 128th bracket sits inside 127 arrays, each time as element 0, so the expected path has 127
  // steps and the column is that of the bracket itself.
  for (int i = 0; i < 127; ++i) location += "[0]";
  EXPECT_EQ(any_outcome(nested(128)), "400 " + location + ": recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(any_outcome(R"({"token": "abc", "x": [1, {"y": null}]})"), "");
  // The comma promises another element, so the error belongs to index 2 although no value stands
  // there.
  EXPECT_EQ(any_outcome(R"({"a":[1,2,}})"), "400 a[2]: expected value at line 1 column 11");

  // Values under unknown keys are skipped at any depth, without recursion.
  std::string deep = R"({"x":)" + std::string(1000, '[') + std::string(1000, ']') + R"(,"username":"a","password":"b"})";
  EXPECT_EQ(outcome<LoginRequest>(deep), "");
  // Five million open brackets would exhaust the stack if each took a call. The first check asks
  // only for some error, since the body is never closed.
  std::string huge(5'000'000, '[');
  EXPECT_NE(outcome<LoginRequest>("{\"x\":" + huge), "");
  // Here the first bracket opens the array form of LoginRequest and the second stands where
  // username belongs, so the read fails at column 1 without going through the rest.
  EXPECT_EQ(outcome<LoginRequest>(huge), "422 [0]: invalid type: sequence, expected a string at line 1 column 1");
}

TEST(JsonReader, SkippedValuesAreStillChecked) {
  // The path ends at the skipped key however deep the error lies. Wording differs from that for
  // described fields: a comma before the closing bracket gives "expected value" or "key must be a
  // string", not "trailing comma".
  const Case cases[] = {
      {R"({"x":[1,]})", "400 x: expected value at line 1 column 9"},
      {R"({"x":{"a":1,}})", "400 x: key must be a string at line 1 column 13"},
      {R"({"x":[1 2]})", "400 x: expected `,` or `]` at line 1 column 9"},
      {R"({"x":{"a" 1}})", "400 x: expected `:` at line 1 column 11"},
      {R"({"x":"\x"})", "400 x: invalid escape at line 1 column 8"},
      {R"({"x":[)", "400 x: EOF while parsing a list at line 1 column 6"},
      {R"({"x":01})", "400 x: invalid number at line 1 column 7"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<LoginRequest>(c.body), c.expected) << "body: " << c.body;
}

}  // namespace

struct Bendera {
  std::string nama;
  // Holds a bool that becomes true when the key is absent. Unlike an optional, it refuses null.
  zenvaro::json_in::Bawaan<bool, true> aktif;
};
ZV_DESCRIBE_STRUCT(Bendera, nama, aktif)

TEST(JsonReader, DefaultedFieldTakesItsDefaultOnlyWhenAbsent) {
  // The default covers only a key missing from an object. The array form still needs both values,
  // so ["a"] is refused for its length.
  const std::vector<Case> cases = {
      {R"({"nama":"a"})", ""},
      {R"({"nama":"a","aktif":false})", ""},
      {R"({"nama":"a","aktif":null})", "422 aktif: invalid type: null, expected a boolean at line 1 column 24"},
      {R"({"nama":"a","aktif":1})", "422 aktif: invalid type: integer `1`, expected a boolean at line 1 column 21"},
      {R"(["a"])", "422 invalid length 1, expected struct Bendera with 2 elements at line 1 column 5"},
      {R"(["a",false])", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome<Bendera>(c.body), c.expected) << c.body;
  Bendera b{};
  ReadError e;
  // Set to the opposite of the default first, so the true checked below must have been written by
  // the reader and not simply left in place.
  b.aktif.value = false;
  ASSERT_TRUE(read_body(R"({"nama":"a"})", b, e));
  EXPECT_TRUE(b.aktif);
  // Reads into the same object again: a value that is given replaces the default from the previous
  // read.
  ASSERT_TRUE(read_body(R"(["a",false])", b, e));
  EXPECT_FALSE(b.aktif);
}

/*
 * Checks random bytes, HMAC-SHA-256, constant-time comparison, two Base64 forms, version 4 UUIDs,
 * mutation numbers and bcrypt, using published vectors, round trips and deliberately damaged
 * input. Operations that can fail hand back a value or an error text, so tests assert success
 * before reading the value. The URL-safe decoder gives only an empty optional, and bcrypt
 * verification a plain false, for input they reject. Hashes made directly through libxcrypt serve
 * as a second source next to the module's own. The tests do not depend on each other or on their
 * order.
 */
#include "util/crypto.hpp"
#include "util/nomor_mutasi.hpp"
#include "util/waktu.hpp"

#include <crypt.h>
#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace zc = zenvaro::crypto;
using namespace std::string_literals;

namespace {

std::string hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // The unsigned type matters: with a signed char, a byte such as 0xaa would be negative and its
  // shifted value would index before the table.
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
  }
  return out;
}

std::string unhex(std::string_view h) {
  std::string out;
  // Takes two digits per byte; the bound i + 1 drops a lone last digit instead of reading past the
  // end. Text that is not hex makes std::stoi throw.
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// A hash made by libxcrypt itself from a setting with the given prefix ("$2a$", ...).
std::string libxcrypt_hash(const char* prefix, const std::string& password) {
  std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> setting{};
  // A fixed salt makes the result repeatable, so a failing case can be run again with the same
  // hash.
  const char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  if (crypt_gensalt_rn(prefix, 4, salt, 16, setting.data(), setting.size()) == nullptr) return {};
  // Zeroed before use, as crypt_rn expects its work area to be initialised.
  crypt_data data{};
  const char* out = crypt_rn(password.c_str(), setting.data(), &data, sizeof data);
  // A null result and libxcrypt's failure tokens, which begin with '*', both become an empty
  // string. The caller's check of the first four characters then fails clearly.
  return out != nullptr && out[0] != '*' ? std::string(out) : std::string();
}

// The 53 characters are 22 of salt and 31 of hash. With the 7 of "$2b$04$" that makes the usual
// 60.
const std::regex kBcryptShape(R"(^\$2b\$(\d\d)\$[./A-Za-z0-9]{53}$)");

}  // namespace

TEST(RandomBytes, GivesTheAskedLengthAndFreshBytes) {
  // Covers an empty request as well as 1048576 bytes, a size at which a single read from a random
  // source might come back short.
  for (std::size_t n : {0u, 1u, 16u, 32u, 1u << 20}) {
    auto r = zc::random_bytes(n);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->size(), n);
  }
  auto a = zc::random_bytes(32), b = zc::random_bytes(32);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  // Guards against a buffer that was sized but never filled. A chance hit would take 256 equal
  // bits, so neither comparison makes the test unstable.
  EXPECT_NE(*a, std::string(32, '\0'));
}

TEST(HmacSha256, MatchesRfc4231Vectors) {
  // SHA-256 works on 64-byte blocks, so this key is hashed first; the shorter keys in the table
  // are used directly.
  const std::string key131(131, '\xaa');
  struct Case {
    const char* name;
    std::string key, data, mac;
  };
  const std::vector<Case> cases = {
      {"case 1", std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"case 2", "Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"case 3", std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"case 4", unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
       std::string(50, '\xcd'),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"case 6", key131, "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"case 7", key131,
       "This is a test using a larger than block-size key and a larger than block-size data. "
       "The key needs to be hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
      {"empty key and data", "", "",
       "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
  };
  for (const auto& c : cases) {
    std::string mac = zc::hmac_sha256(c.key, c.data);
    // The result is 32 raw bytes, not text, so it goes through hex before being compared with the
    // vectors.
    EXPECT_EQ(mac.size(), 32u) << c.name;
    EXPECT_EQ(hex(mac), c.mac) << c.name;
  }
}

TEST(HmacSha256, KeyAndDataAreReadPastNul) {
  // The s suffix keeps the NUL and what follows. Each pair differs only after it, so code that
  // stopped at the NUL would give equal results.
  EXPECT_NE(zc::hmac_sha256("k\0a"s, "data"), zc::hmac_sha256("k\0b"s, "data"));
  EXPECT_NE(zc::hmac_sha256("key", "d\0a"s), zc::hmac_sha256("key", "d\0b"s));
}

TEST(ConstantTimeEqual, ComparesWholeByteStrings) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  // Differences in the first byte, the last byte, the length and behind a NUL each have a row,
  // since a loop with a wrong bound could miss one of them. Only the answer is checked, not the
  // time taken.
  const std::vector<Case> cases = {
      {"", "", true},
      {"abc", "abc", true},
      {"xbc", "abc", false},
      {"abx", "abc", false},
      {"ab", "abc", false},
      {"abc", "", false},
      {"a\0b"s, "a\0c"s, false},
      {"a\0b"s, "a\0b"s, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zc::constant_time_equal(c.a, c.b), c.equal) << hex(c.a) << " vs " << hex(c.b);
  }
}

TEST(Base64Url, EncodesRfc4648VectorsWithoutPadding) {
  // The last two rows reach the characters that differ from standard Base64. The bytes fb ff split
  // into 62, 63 and 60, which gives "-_8".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},           {"f", "Zg"},           {"fo", "Zm8"},
      {"foo", "Zm9v"},    {"foob", "Zm9vYg"},    {"fooba", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "-_8"}, {"\xff\xff\xfe", "___-"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(zc::base64url_encode(bytes), text);
    EXPECT_EQ(zc::base64url_decode(text), bytes) << text;
  }
}

TEST(Base64Url, RoundTripsEveryLengthAndByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (std::size_t len = 0; len <= all.size(); ++len) {
    // Takes the tail of the byte range, so short lengths start with high bytes: length 1 is just
    // 0xff. Lengths 0 to 256 cover each remainder modulo 3.
    std::string bytes = all.substr(all.size() - len);
    std::string text = zc::base64url_encode(bytes);
    EXPECT_EQ(text.find_first_of("=+/"), std::string::npos);
    EXPECT_EQ(zc::base64url_decode(text), bytes) << "length " << len;
  }
  // 3145730 bytes leave a remainder of 2, so the text also ends in a partial group. If chunks were
  // cut at a size not divisible by 3, the pieces would not join into one valid text.
  auto big = zc::random_bytes((3u << 20) + 2);  // past one encoding chunk
  ASSERT_TRUE(big);
  EXPECT_EQ(zc::base64url_decode(zc::base64url_encode(*big)), *big);
}

TEST(Base64Url, RefusesAnythingButTheCanonicalForm) {
  // Strictness keeps one text per value. "Zh" carries the same eight data bits as "Zg" and differs
  // only in the spare ones, so accepting it would give "f" a second spelling.
  const std::vector<std::string> bad = {
      "Zg==",      // padding
      "Zg=",       // padding
      "Zm8=",      // padding
      "+_8",       // standard alphabet
      "-/8",       // standard alphabet
      "Zh",        // unused low bits set (4 spare bits)
      "Zm9",       // unused low bits set (2 spare bits)
      "Z",         // length 1 mod 4
      "Zm9vY",     // length 1 mod 4
      "Zm 9v",     // space
      "Zm9v\n",    // newline
      "Zm\0v"s,    // NUL
      "Zm\xc3\xa9v",  // non-ASCII
      "====",
  };
  for (const auto& t : bad) EXPECT_EQ(zc::base64url_decode(t), std::nullopt) << hex(t);
}

TEST(Base64, DecodesPaddedStandardAlphabet) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},         {"Zg==", "f"},         {"Zm8=", "fo"},
      {"Zm9v", "foo"},  {"Zm9vYmE=", "fooba"}, {"Zm9vYmFy", "foobar"},
      {"+/8=", "\xfb\xff"},
  };
  // Unlike the URL-safe form, this decoder requires padding; "+/8=" holds the same bytes as "-_8"
  // does there.
  for (const auto& [text, bytes] : cases) {
    auto r = zc::base64_decode(text);
    ASSERT_TRUE(r) << text << ": " << r.error();
    EXPECT_EQ(*r, bytes) << text;
  }
}

TEST(Base64, NamesTheFirstFaultInItsOrder) {
  // A bad symbol is reported before a bad length: "Zm9v" plus a newline has five characters, yet
  // the symbol is named. Symbols appear as decimal byte values, so 61 is '=', which counts as bad
  // when it comes too early or has other characters after it. Spare bits are looked at last, once
  // the padding is right.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"-_8=", "Invalid symbol 45, offset 0."},
      {"Zm9v\n", "Invalid symbol 10, offset 4."},
      {"Zm 9v", "Invalid symbol 32, offset 2."},
      {"Zm\0v"s, "Invalid symbol 0, offset 2."},
      {"Zg=a", "Invalid symbol 61, offset 2."},
      {"=Zg=", "Invalid symbol 61, offset 0."},
      {"Z===", "Invalid symbol 61, offset 1."},
      {"====", "Invalid symbol 61, offset 0."},
      {"Zm9vY", "Invalid input length: 5"},
      {"Zm9vY=", "Invalid padding"},  // 6 characters: one "=" short
      {"Zg", "Invalid padding"},
      {"Zg=", "Invalid padding"},
      {"Zm9=Y", "Invalid symbol 61, offset 3."},
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
  };
  for (const auto& [text, fault] : cases) {
    auto r = zc::base64_decode(text);
    ASSERT_FALSE(r) << hex(text);
    EXPECT_EQ(r.error(), fault) << hex(text);
  }
}

TEST(Uuid, IsCanonicalVersion4WithRandomBits) {
  const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  std::set<char> variant_chars;
  for (int i = 0; i < 500; ++i) {
    auto u = zc::uuid_v4();
    ASSERT_TRUE(u.has_value()) << u.error();
    ASSERT_TRUE(std::regex_match(*u, shape)) << *u;
    // Position 19 is the first character of the fourth group, after 8 + 1 + 4 + 1 + 4 + 1
    // characters. It carries the variant and can only be 8, 9, a or b.
    variant_chars.insert((*u)[19]);
    seen.insert(*u);
  }
  EXPECT_EQ(seen.size(), 500u);
  EXPECT_EQ(variant_chars.size(), 4u);  // the two bits after the variant are random
}

TEST(NomorMutasi, PrefixLocalSecondAndSixCapitalHexDigits) {
  // The clock is read on both sides of the call because a second may pass in between; the stamp
  // has to match one of the two readings.
  const auto sebelum = zenvaro::waktu::tanggal_lokal("%Y%m%d%H%M%S");
  auto n = zenvaro::nomor_mutasi("BYR-HUT-");
  const auto sesudah = zenvaro::waktu::tanggal_lokal("%Y%m%d%H%M%S");
  ASSERT_TRUE(n) << n.error();
  // 8 for the prefix, 14 for the time, 1 dash and 6 hex digits. The stamp therefore starts at
  // position 8 below.
  EXPECT_EQ(n->size(), 29u);
  EXPECT_TRUE(std::regex_match(*n, std::regex("^BYR-HUT-[0-9]{14}-[0-9A-F]{6}$"))) << *n;
  const auto detik = n->substr(8, 14);
  EXPECT_TRUE(detik == sebelum || detik == sesudah) << *n;
  // Within one second only the six digits can tell two numbers apart. They span 16777216 values.
  EXPECT_NE(*zenvaro::nomor_mutasi("MUT-"), *zenvaro::nomor_mutasi("MUT-"));
}

TEST(Bcrypt, DefaultCostHashHasThe2b12FormAndVerifies) {
  auto h = zc::bcrypt_hash("admin123");
  ASSERT_TRUE(h.has_value()) << h.error();
  EXPECT_EQ(h->size(), 60u);
  // No cost is passed, so this pins the default to 12. Lowering it would weaken new hashes without
  // failing the verification checks.
  EXPECT_EQ(h->substr(0, 7), "$2b$12$");
  EXPECT_TRUE(std::regex_match(*h, kBcryptShape)) << *h;
  EXPECT_TRUE(zc::bcrypt_verify("admin123", *h));
  EXPECT_FALSE(zc::bcrypt_verify("admin124", *h));
}

TEST(Bcrypt, SaltIsFreshEachTime) {
  auto a = zc::bcrypt_hash("same", 4), b = zc::bcrypt_hash("same", 4);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(std::regex_match(*a, kBcryptShape)) << *a;
  EXPECT_EQ(a->substr(0, 7), "$2b$04$");
  // Characters 7 to 28 hold the salt, so this compares the salts alone, not the hashes that follow
  // from them.
  EXPECT_NE(a->substr(7, 22), b->substr(7, 22));
  EXPECT_TRUE(zc::bcrypt_verify("same", *a));
  EXPECT_TRUE(zc::bcrypt_verify("same", *b));
}

TEST(Bcrypt, RefusesUnsupportedCost) {
  // bcrypt allows costs 4 to 31. 3 and 32 sit just outside, and they must give an error, not be
  // moved quietly to the nearest allowed cost.
  for (int cost : {-1, 0, 3, 32, 99}) {
    EXPECT_FALSE(zc::bcrypt_hash("pw", cost).has_value()) << cost;
  }
}

TEST(Bcrypt, VerifiesHashesOfEveryAcceptedKind) {
  // Published crypt_blowfish vectors; the last one also shows the 72-byte cut.
  const std::string long_pw =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
      "chars after 72 are ignored";
  const std::vector<std::pair<std::string, std::string>> known = {
      {"U*U", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"},
      {"U*U*", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.VGOzA784oUp/Z0DY336zx7pLYAy0lwK"},
      {"U*U*U", "$2a$05$XXXXXXXXXXXXXXXXXXXXXOAcXxm9kjPGEMsLznoKqmqw7tc8WCx4a"},
      {"", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.7uG0VCzI2bS7j6ymqJi9CdcdxiRTWNy"},
      {long_pw, "$2a$05$abcdefghijklmnopqrstuu5s2v8.iXieOjg/.AySBTTZIIVFJeBui"},
  };
  for (const auto& [pw, hash] : known) {
    for (char kind : {'a', 'b', 'y'}) {  // for ASCII passwords the three kinds agree
      std::string h = hash;
      // Index 2 is the letter in "$2a$"; salt and hash stay as published.
      h[2] = kind;
      EXPECT_TRUE(zc::bcrypt_verify(pw, h)) << h;
      // The extra character goes in front because the long password is cut at 72 bytes: added at
      // the end, it would be ignored and the check would still match.
      EXPECT_FALSE(zc::bcrypt_verify("x" + pw, h)) << h;
    }
  }
  for (const char* prefix : {"$2a$", "$2b$", "$2y$"}) {
    std::string h = libxcrypt_hash(prefix, "s3cret");
    ASSERT_EQ(h.substr(0, 4), prefix);
    EXPECT_TRUE(zc::bcrypt_verify("s3cret", h)) << h;
    EXPECT_FALSE(zc::bcrypt_verify("s3creT", h)) << h;
  }
}

TEST(Bcrypt, MalformedOrAlteredHashesNeverMatch) {
  const std::string pw = "correct horse";
  auto made = zc::bcrypt_hash(pw, 4);
  ASSERT_TRUE(made);
  const std::string& good = *made;
  ASSERT_TRUE(zc::bcrypt_verify(pw, good));

  // Overwrites in place, so the length stays at 60 and only the chosen field is wrong. Index 2 is
  // the kind, 4 and 5 the cost, 6 a dollar sign, 7 to 28 the salt and 29 to 59 the hash.
  auto with = [&](std::size_t pos, std::string_view repl) {
    std::string h = good;
    h.replace(pos, repl.size(), repl);
    return h;
  };
  std::string last_flipped = good;
  // Picks whichever of two valid characters is not already there, so the hash is sure to change
  // while its alphabet stays correct.
  last_flipped.back() = last_flipped.back() == '.' ? '/' : '.';

  const std::vector<std::pair<const char*, std::string>> bad = {
      {"empty", ""},
      {"$2", "$2"},
      {"$2b$", "$2b$"},
      {"setting only", good.substr(0, 29)},
      {"truncated", good.substr(0, 59)},
      {"one extra", good + "."},
      {"cost 99", with(4, "99")},
      {"cost 03", with(4, "03")},
      {"cost 32", with(4, "32")},
      {"cost not digits", with(4, "1a")},
      {"$2x$", with(2, "x")},
      {"$2c$", with(2, "c")},
      {"$3b$", with(1, "3")},
      {"missing cost $", with(6, "x")},
      {"salt char outside alphabet", with(10, "+")},
      {"hash char outside alphabet", with(40, "!")},
      {"altered hash", last_flipped},
      {"failure token *0", "*0"},
      {"failure token *1", "*1"},
      {"junk starting with $2", "$2" + std::string(58, 'x')},
      {"junk $2b$ with bad cost", "$2b$zz$" + std::string(53, 'a')},
  };
  // Verification must answer false without throwing or crashing, including for strings too short
  // to hold a setting. The failure tokens are listed because a stored "*0" must not count as equal
  // to a failed computation.
  for (const auto& [name, h] : bad) EXPECT_FALSE(zc::bcrypt_verify(pw, h)) << name << ": " << h;
  EXPECT_FALSE(zc::bcrypt_verify("wrong", good));
  EXPECT_FALSE(zc::bcrypt_verify("", good));
}

TEST(Bcrypt, OnlyTheFirst72BytesCount) {
  // With 72 bytes filled, both tails begin where bcrypt no longer reads, so either password
  // verifies against either hash.
  const std::string shared(72, 'p');
  auto h1 = zc::bcrypt_hash(shared + "first tail", 4);
  auto h2 = zc::bcrypt_hash(shared + "another, longer tail", 4);
  ASSERT_TRUE(h1 && h2);
  EXPECT_TRUE(zc::bcrypt_verify(shared + "another, longer tail", *h1));
  EXPECT_TRUE(zc::bcrypt_verify(shared + "first tail", *h2));
  EXPECT_TRUE(zc::bcrypt_verify(shared, *h1));

  // A difference inside the first 72 bytes still matters.
  EXPECT_FALSE(zc::bcrypt_verify(std::string(71, 'p') + "q" + "first tail", *h1));
  // One byte shorter is a different password: bcrypt's key includes the closing NUL, which lands
  // where the 72nd 'p' was.
  EXPECT_FALSE(zc::bcrypt_verify(std::string(71, 'p'), *h1));

  // libxcrypt itself refuses passwords of 512 bytes or more; they still hash by their prefix.
  const std::string huge = shared + std::string(1000, 'z');
  // 1072 bytes exceed libxcrypt's limit, so the input has to be cut to 72 bytes before it is
  // handed over.
  auto h3 = zc::bcrypt_hash(huge, 4);
  ASSERT_TRUE(h3.has_value()) << h3.error();
  EXPECT_TRUE(zc::bcrypt_verify(huge, *h3));
  EXPECT_TRUE(zc::bcrypt_verify(shared, *h3));
  EXPECT_TRUE(zc::bcrypt_verify(huge, *h1));
}

TEST(Bcrypt, PasswordsHoldingNulAreRefusedNotCut) {
  // bcrypt would read only the bytes before the NUL: "abc\0def" would be "abc".
  auto h = zc::bcrypt_hash("abc\0def"s, 4);
  // The caller gets an error that names the cause, while verification has no error channel and
  // simply answers false.
  ASSERT_FALSE(h.has_value());
  EXPECT_NE(h.error().find("NUL"), std::string::npos);
  // Cut at its first byte, this would be hashed as the empty password.
  EXPECT_FALSE(zc::bcrypt_hash("\0secret"s, 4).has_value());

  auto abc = zc::bcrypt_hash("abc", 4);
  ASSERT_TRUE(abc);
  EXPECT_TRUE(zc::bcrypt_verify("abc", *abc));
  // Must be refused even though the bytes before the NUL are the right password; passing it on as
  // a C string would make it match.
  EXPECT_FALSE(zc::bcrypt_verify("abc\0xyz"s, *abc));
  EXPECT_FALSE(zc::bcrypt_verify("\0"s, *abc));
}

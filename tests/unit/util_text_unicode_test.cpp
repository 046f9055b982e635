// The UTF-8 fault description, the Alphabetic and number properties and full upper case.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "util/text.hpp"

namespace text = zenvaro::text;

namespace {

TEST(TextUtf8Fault, MaximalSubpartLengthsAndIncompleteEnds) {
  struct Case {
    std::string bytes;
    std::optional<std::string> description;  // none: valid
  };
  // The index is the byte offset where the bad sequence starts, and the length counts the bytes
  // that still formed a possible prefix. After E2 82 an A breaks the sequence, so two bytes are
  // reported; after E0 an 80 is already out of range, so only one is. Input that ends inside a
  // possible prefix is incomplete instead. The split literals keep the A from being read as
  // another hex digit of the escape.
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"plain ascii; \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", std::nullopt},
      {"\xFF", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"ab\x80", "invalid utf-8 sequence of 1 bytes from index 2"},          // lone continuation
      {"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0"},        // overlong lead
      {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},    // overlong 3-byte
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},    // surrogate
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // past U+10FFFF
      {"\xF5", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"x\xE2\x82" "A", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xF0\x9F\x98" "A", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"\xE2", "incomplete utf-8 byte sequence from index 0"},
      {"abc\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 3"},
      {"\xF0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // bad before the end
      {std::string(120, 'a') + "\xE2", "incomplete utf-8 byte sequence from index 120"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    auto f = text::utf8_fault(c.bytes);
    EXPECT_EQ(f.has_value(), c.description.has_value());
    EXPECT_EQ(text::is_valid_utf8(c.bytes), !c.description.has_value());
    // Both optionals must hold a value before they are dereferenced; a mismatch is already
    // reported above and the loop goes on.
    if (f && c.description) {
      EXPECT_EQ(text::describe(*f), *c.description);
    }
  }
  // A whole faulty prefix becomes one U+FFFD (EF BF BD), so E2 82 yields a single replacement, as
  // does the cut-off E2 at the end.
  EXPECT_EQ(text::utf8_lossy("a\xFF" "b\xE2\x82" "c\xE2"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD");
}

TEST(TextUnicode, AlphabeticAndNumeric) {
  struct Case {
    char32_t c;
    bool alphabetic, numeric;
  };
  // Numeric covers decimal digits, letter numbers and other numbers such as ² and ½, not only 0 to
  // 9.
  const std::vector<Case> cases = {
      {U'a', true, false},    {U'Z', true, false},   {U'5', false, true},    {U'_', false, false},
      {U' ', false, false},   {U'ü', true, false},   {U'Ж', true, false},    {U'中', true, false},
      {U'²', false, true},    {U'٣', false, true},   {U'Ⅻ', true, true},     // Nl is both
      {U'½', false, true},    {0x0345, true, false},  // Other_Alphabetic (Mn)
      {0x0903, true, false},  // DEVANAGARI SIGN VISARGA, Other_Alphabetic (Mc)
      {0x0301, false, false}, // a combining accent is neither
      {U'+', false, false},   {U'€', false, false},  {0x1F600, false, false}, {0x2160, true, true},
  };
  for (const auto& c : cases) {
    // The cast makes the trace print the code point as a number.
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    EXPECT_EQ(text::is_alphabetic(c.c), c.alphabetic);
    EXPECT_EQ(text::is_numeric(c.c), c.numeric);
  }
}

// Where Debian's unicode-data is installed, every code point agrees with its derived
// Alphabetic property.
TEST(TextUnicode, AlphabeticMatchesTheDerivedPropertyEverywhere) {
  std::ifstream in("/usr/share/unicode/DerivedCoreProperties.txt");
  if (!in) GTEST_SKIP() << "unicode-data is not installed";
  // Indexed by code point; those the data file doesn't list stay false and must be reported as not
  // alphabetic.
  std::vector<bool> expected(0x110000, false);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto semi = line.find(';');
    if (semi == std::string::npos) continue;
    std::string prop = line.substr(semi + 1);
    // Without a trailing # the search gives npos and the whole text is kept; the stream extraction
    // below then drops the surrounding blanks.
    prop = prop.substr(0, prop.find('#'));
    std::istringstream ps(prop);
    std::string name;
    ps >> name;
    if (name != "Alphabetic") continue;
    std::string range = line.substr(0, semi);
    auto dots = range.find("..");
    // A line holds either one code point or an inclusive range: 0041..005A gives lo 0x41 and hi
    // 0x5A, while 00AA alone gives lo and hi 0xAA. The blanks before the semicolon do no harm,
    // since stoul stops at the first non-hex character.
    const unsigned lo = std::stoul(range.substr(0, dots), nullptr, 16);
    const unsigned hi = dots == std::string::npos ? lo : std::stoul(range.substr(dots + 2), nullptr, 16);
    for (unsigned c = lo; c <= hi; ++c) expected[c] = true;
  }
  int wrong = 0;
  for (char32_t c = 0; c < 0x110000; ++c) {
    // Surrogates are not Unicode scalar values, so they are left out of the comparison.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    // The counter rises only on a mismatch, because && short-circuits. Every mismatch is counted
    // but only the first ten are printed, and the final check shows the total.
    if (text::is_alphabetic(c) != expected[c] && ++wrong <= 10) ADD_FAILURE() << std::hex << "U+" << unsigned(c);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(TextUnicode, FullUpperCase) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Full mapping may turn one character into several, so the result can have more code points than
  // the input: ß becomes SS and ᾳ becomes ΑΙ.
  const std::vector<Case> cases = {
      {"lock tables x", "LOCK TABLES X"},
      {"straße", "STRASSE"},
      {"ﬁle", "FILE"},
      {"ıi", "II"},            // dotless i
      {"ſ", "S"},              // long s
      {"ᾳ", "ΑΙ"},             // Greek with ypogegrammeni
      {"ǆ", "Ǆ"},
      {"123 ü", "123 Ü"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::upper(c.in), c.out) << c.in;
  // The limit counts code points, not bytes: the four kept here take 1 + 2 + 3 + 4 = 10 bytes. A
  // limit beyond the end returns the whole text.
  EXPECT_EQ(text::first_code_points("aé中😀b", 4), "aé中😀");
  EXPECT_EQ(text::first_code_points("ab", 60), "ab");
}

}  // namespace

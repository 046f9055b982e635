// Text helpers shared by every layer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zenvaro::text {

bool is_valid_utf8(std::string_view s);
// Decodes the code point that starts at s[i]: its length in bytes, or 0 when the bytes
// there are not UTF-8.
std::size_t decode_code_point(std::string_view s, std::size_t i, char32_t& cp);

// Where bytes stop being UTF-8: the offset of the first bad sequence, and its length
// by Unicode's maximal-subpart rule (1 to 3 bytes), or no length when the bytes end
// inside a sequence that was good so far.
struct Utf8Fault {
  std::size_t valid_up_to = 0;
  std::optional<std::size_t> error_len;
};
std::optional<Utf8Fault> utf8_fault(std::string_view s);
// "invalid utf-8 sequence of {} bytes from index {}" or
// "incomplete utf-8 byte sequence from index {}".
std::string describe(const Utf8Fault& fault);

// The text with each maximal bad subpart replaced by U+FFFD.
std::string utf8_lossy(std::string_view s);

// Unicode character properties (Unicode 15.0): Alphabetic (letters, Nl and
// Other_Alphabetic), and the number categories Nd, Nl and No.
bool is_alphabetic(char32_t c);
bool is_numeric(char32_t c);

// Removes characters with the Unicode White_Space property at both ends.
std::string_view trim(std::string_view s);
// Empty, or made only of Unicode white space.
bool is_blank(std::string_view s);
// An optional text trimmed; nothing when it is absent or blank.
std::optional<std::string> trim_opsional(const std::optional<std::string>& s);

// Full lower case: each code point's lower case, İ (U+0130) as "i̇" (i and U+0307),
// and Σ as ς at the end of a word (after a cased letter, not before one).
std::string lower(std::string_view s);
// Full upper case: each code point's upper case, with the unconditional mappings to
// several code points (ß as SS, ﬁ as FI).
std::string upper(std::string_view s);

// Same bytes once A to Z are read as a to z, on either side (no other letter folds).
bool sama_ascii(std::string_view a, std::string_view b);

// The first `n` code points of valid UTF-8 text (all of it when it is shorter).
std::string_view first_code_points(std::string_view s, std::size_t n);

// The quoted form used in refusal texts: double quotes around the text, `"` and `\`
// escaped, \0 \t \n \r, other non-printable characters as \u{hex}.
std::string quoted(std::string_view s);

// Shortest text that reads back to the same double, with ".0" on whole numbers and
// exponent form for very large or small magnitudes (1e16, 1.5e-7).
std::string shortest_double(double v);

// Numbers inside message texts. angka_pesan is the `{}` form: the shortest text that
// reads back to the same double, always in plain digits, without ".0" on whole values
// (1500000, 0.5, 0.30000000000000004, 1e20 as 100000000000000000000). dua_desimal is
// the `{:.2}` form: exactly two decimals (12.50).
std::string angka_pesan(double v);
std::string dua_desimal(double v);

}  // namespace zenvaro::text

// Text helpers shared by every layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zenvaro::text {

bool is_valid_utf8(std::string_view s);

// Removes characters with the Unicode White_Space property at both ends.
std::string_view trim(std::string_view s);
// Empty, or made only of Unicode white space.
bool is_blank(std::string_view s);
// An optional text trimmed; nothing when it is absent or blank.
std::optional<std::string> trim_opsional(const std::optional<std::string>& s);

// Full lower case: each code point's lower case, İ (U+0130) as "i̇" (i and U+0307),
// and Σ as ς at the end of a word (after a cased letter, not before one).
std::string lower(std::string_view s);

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

/*
 * Walks a JSON text once with a single cursor, i_, checking the grammar on the way and handing
 * decoded strings, numbers and separators to the typed readers, or building a tree in read_any().
 * A failing method returns false; fail() keeps the first error with the path open at that moment,
 * and the callers unwind without replacing it. Syntax errors get their position at once, data
 * errors later through fix_position(). A list or object is read in a fixed order: enter(), eat the
 * bracket, step with next_element() or next_key(), leave(), then end_seq() or end_map().
 */
#include "json/reader.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "util/text.hpp"

namespace zenvaro::json_in {
namespace {

// Takes an int so that the -1 which peek() gives at the end of the text simply counts as no digit.
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes that end the fast scan of a string: the quote, the backslash, control characters.
struct StopTable {
  // Indexed by the byte value 0 to 255, so a char must be cast to unsigned char first; a negative
  // index would read outside the table.
  bool stop[256] = {};
  constexpr StopTable() {
    for (int c = 0; c < 0x20; ++c) stop[c] = true;
    stop[static_cast<unsigned char>('"')] = true;
    stop[static_cast<unsigned char>('\\')] = true;
  }
};
constexpr StopTable kStop;

// Appends one code point in one to four bytes: 0xE9 gives C3 A9. Surrogates must be sorted out by
// the caller, as nothing here rejects them.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string_view code_text(Code c) {
  switch (c) {
    case Code::EofWhileParsingValue: return "EOF while parsing a value";
    case Code::EofWhileParsingObject: return "EOF while parsing an object";
    case Code::EofWhileParsingList: return "EOF while parsing a list";
    case Code::EofWhileParsingString: return "EOF while parsing a string";
    case Code::ExpectedSomeValue: return "expected value";
    case Code::ExpectedSomeIdent: return "expected ident";
    case Code::ExpectedColon: return "expected `:`";
    case Code::ExpectedObjectCommaOrEnd: return "expected `,` or `}`";
    case Code::ExpectedListCommaOrEnd: return "expected `,` or `]`";
    case Code::KeyMustBeAString: return "key must be a string";
    case Code::TrailingComma: return "trailing comma";
    case Code::TrailingCharacters: return "trailing characters";
    case Code::InvalidEscape: return "invalid escape";
    case Code::InvalidNumber: return "invalid number";
    case Code::NumberOutOfRange: return "number out of range";
    case Code::InvalidUnicodeCodePoint: return "invalid unicode code point";
    case Code::LoneLeadingSurrogateInHexEscape: return "lone leading surrogate in hex escape";
    case Code::UnexpectedEndOfHexEscape: return "unexpected end of hex escape";
    case Code::ControlCharacterWhileParsingString:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case Code::RecursionLimitExceeded: return "recursion limit exceeded";
  }
  return "";
}

std::string Number::describe() const {
  switch (kind) {
    case U64: return "integer `" + std::to_string(u) + "`";
    case I64: return "integer `" + std::to_string(i) + "`";
    case F64: return "floating point `" + text::shortest_double(f) + "`";
  }
  return "";
}

std::string ReadError::composed() const {
  std::string out;
  if (!location.empty()) {
    out += location;
    out += ": ";
  }
  out += message;
  out += " at line ";
  out += std::to_string(line);
  out += " column ";
  out += std::to_string(column);
  return out;
}

// Errors --------------------------------------------------------------------

bool Reader::fail(bool syntax, std::string message, std::size_t pos, bool pos_set) {
  // The first error stands. Callers may therefore report again while they unwind without hiding
  // the cause.
  if (failed_) return false;
  failed_ = true;
  syntax_ = syntax;
  message_ = std::move(message);
  pos_ = pos;
  pos_set_ = pos_set;
  // The location has to be built now, because callers pop their path segments as soon as the
  // failed read returns. The segments key satuan_list, index 1, key nama_satuan give
  // "satuan_list[1].nama_satuan": the separator is empty before the first segment and is not
  // written before an index.
  std::string loc;
  const char* sep = "";
  for (const auto& seg : path_) {
    if (seg.is_index) {
      loc += '[';
      loc += std::to_string(seg.index);
      loc += ']';
    } else {
      loc += sep;
      loc += seg.key;
    }
    sep = ".";
  }
  location_ = std::move(loc);
  return false;
}

// The position is a count of bytes, so i_ + 1 includes the offending byte that has not been eaten.
// At the end of the text there is none, hence the cap.
bool Reader::syntax_peek(Code c) { return fail(true, std::string(code_text(c)), std::min(s_.size(), i_ + 1), true); }
bool Reader::syntax_here(Code c) { return fail(true, std::string(code_text(c)), i_, true); }
// Leaves the position open. The cursor may still move over a closing bracket before fix_position()
// settles it.
bool Reader::data(std::string message) { return fail(false, std::move(message), 0, false); }

ReadError Reader::take_error() const {
  ReadError e;
  e.syntax = syntax_;
  e.message = message_;
  e.location = location_;
  // A data error whose position was not fixed falls back to the place where the cursor stopped.
  std::size_t pos = pos_set_ ? pos_ : i_;
  std::string_view before = s_.substr(0, pos);
  std::size_t line_start = 0;
  if (auto nl = before.rfind('\n'); nl != std::string_view::npos) line_start = nl + 1;
  std::size_t lines = 0;
  for (std::size_t k = 0; k < line_start; ++k)
    if (s_[k] == '\n') ++lines;
  e.line = lines + 1;
  e.column = pos - line_start;
  return e;
}

// Strings -------------------------------------------------------------------

bool Reader::parse_str(std::string& out) {
  // Start of the plain run not yet copied. Runs are appended in one piece when a quote or
  // backslash ends them, and the start moves past each escape.
  std::size_t start = i_;
  const std::size_t n = s_.size();
  for (;;) {
    while (i_ < n && !kStop.stop[static_cast<unsigned char>(s_[i_])]) ++i_;
    if (i_ == n) return syntax_here(Code::EofWhileParsingString);
    char c = s_[i_];
    if (c == '"') {
      out.append(s_.data() + start, i_ - start);
      ++i_;
      // Checks the whole of `out`, not just the last run, so callers must pass it in empty. The
      // closing quote is already eaten and is counted in the reported column.
      if (!text::is_valid_utf8(out)) return syntax_here(Code::InvalidUnicodeCodePoint);
      return true;
    }
    if (c == '\\') {
      out.append(s_.data() + start, i_ - start);
      ++i_;
      if (!parse_escape(out)) return false;
      start = i_;
      continue;
    }
    // Eats the control character first so that the position includes it.
    ++i_;
    return syntax_here(Code::ControlCharacterWhileParsingString);
  }
}

// Expects the backslash to be eaten already. The letter after it is eaten before it is judged, so
// an invalid escape is reported just behind that letter.
bool Reader::parse_escape(std::string& out) {
  if (i_ == s_.size()) return syntax_here(Code::EofWhileParsingString);
  char c = s_[i_++];
  switch (c) {
    case '"': out += '"'; return true;
    case '\\': out += '\\'; return true;
    case '/': out += '/'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'u': return parse_unicode_escape(out);
    default: return syntax_here(Code::InvalidEscape);
  }
}

bool Reader::decode_hex_escape(std::uint16_t& out) {
  if (i_ + 4 > s_.size()) {
    // With fewer than four bytes left the cursor jumps to the end, so the error is reported there
    // and not at the escape.
    i_ = s_.size();
    return syntax_here(Code::EofWhileParsingString);
  }
  int v = 0;
  bool ok = true;
  // Goes through all four bytes even after a bad one, which keeps the error position behind the
  // whole group. The value built from a bad digit is dropped below. For valid input, "00e9" gives
  // 0xE9.
  for (int k = 0; k < 4; ++k) {
    int h = hex_value(static_cast<unsigned char>(s_[i_ + k]));
    if (h < 0) ok = false;
    v = (v << 4) | (h & 0xF);
  }
  i_ += 4;
  if (!ok) return syntax_here(Code::InvalidEscape);
  out = static_cast<std::uint16_t>(v);
  return true;
}

bool Reader::parse_unicode_escape(std::string& out) {
  std::uint16_t n1 = 0;
  if (!decode_hex_escape(n1)) return false;
  // A trailing surrogate cannot come first; it shares its error code with a leading one that is
  // followed by the wrong partner.
  if (n1 >= 0xDC00 && n1 <= 0xDFFF) return syntax_here(Code::LoneLeadingSurrogateInHexEscape);
  if (n1 < 0xD800 || n1 > 0xDBFF) {
    append_utf8(out, n1);
    return true;
  }
  // A leading surrogate needs a trailing one in the next escape.
  if (i_ == s_.size()) return syntax_here(Code::EofWhileParsingString);
  if (s_[i_++] != '\\') return syntax_here(Code::UnexpectedEndOfHexEscape);
  if (i_ == s_.size()) return syntax_here(Code::EofWhileParsingString);
  if (s_[i_++] != 'u') return syntax_here(Code::UnexpectedEndOfHexEscape);
  std::uint16_t n2 = 0;
  if (!decode_hex_escape(n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return syntax_here(Code::LoneLeadingSurrogateInHexEscape);
  std::uint32_t cp = ((static_cast<std::uint32_t>(n1 - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000;
  append_utf8(out, cp);
  return true;
}

// Skips to the closing quote without storing anything. Escapes are checked for their form alone:
// surrogates are not paired here, and the bytes are not tested as UTF-8.
bool Reader::ignore_str() {
  const std::size_t n = s_.size();
  for (;;) {
    while (i_ < n && !kStop.stop[static_cast<unsigned char>(s_[i_])]) ++i_;
    if (i_ == n) return syntax_here(Code::EofWhileParsingString);
    char c = s_[i_];
    if (c == '"') {
      ++i_;
      return true;
    }
    if (c == '\\') {
      ++i_;
      if (i_ == n) return syntax_here(Code::EofWhileParsingString);
      char e = s_[i_++];
      switch (e) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
          break;
        case 'u': {
          std::uint16_t v;
          if (!decode_hex_escape(v)) return false;
          break;
        }
        default:
          return syntax_here(Code::InvalidEscape);
      }
      continue;
    }
    return syntax_here(Code::ControlCharacterWhileParsingString);
  }
}

bool Reader::read_key(std::string& key) {
  eat();  // the opening quote
  // parse_str() appends, so the previous key must go first. Any path segment that views this
  // string has to be popped before this point.
  key.clear();
  return parse_str(key);
}

// Words and numbers -----------------------------------------------------------

bool Reader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (i_ == s_.size()) return syntax_here(Code::EofWhileParsingValue);
    // The byte is eaten before the comparison, so the column of the error counts the wrong letter:
    // "nulx" fails at column 4.
    if (s_[i_++] != expected) return syntax_here(Code::ExpectedSomeIdent);
  }
  return true;
}

bool Reader::parse_number(bool positive, Number& out) {
  // Steps back over the '-' the caller has eaten, so that the text given to strtod() below
  // includes the sign.
  const std::size_t start = positive ? i_ : i_ - 1;
  if (i_ == s_.size()) return syntax_here(Code::EofWhileParsingValue);
  char c = s_[i_++];
  std::uint64_t sig = 0;
  bool is_float = false;
  bool nonzero = false;
  if (c == '0') {
    // A zero may not be followed by another digit: "01" is an error, while "0", "0.5" and "0e1" go
    // on.
    if (is_digit(peek())) return syntax_peek(Code::InvalidNumber);
  } else if (c >= '1' && c <= '9') {
    sig = static_cast<std::uint64_t>(c - '0');
    nonzero = true;
    while (is_digit(peek())) {
      auto d = static_cast<std::uint64_t>(peek() - '0');
      // Tests for overflow before multiplying. 18446744073709551615 still fits, since its last
      // step compares 1844674407370955161 with an equal limit; with a final 6 the limit drops by
      // one and the number becomes floating point.
      if (sig > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
        // Too large for 64 bits: the rest is read as floating point.
        is_float = true;
        while (is_digit(peek())) eat();
        break;
      }
      eat();
      sig = sig * 10 + d;
    }
  } else {
    return syntax_here(Code::InvalidNumber);
  }
  if (peek() == '.') {
    eat();
    bool any = false;
    while (is_digit(peek())) {
      // Remembers whether any digit of the significand is not zero, which decides below if a huge
      // exponent overflows or leaves zero.
      if (peek() != '0') nonzero = true;
      eat();
      any = true;
    }
    // At least one digit must follow the point. "1.x" is an invalid number, while "1." at the end
    // of the text is an early end.
    if (!any) return peek() >= 0 ? syntax_peek(Code::InvalidNumber) : syntax_peek(Code::EofWhileParsingValue);
    is_float = true;
  }
  if (peek() == 'e' || peek() == 'E') {
    eat();
    bool positive_exp = true;
    if (peek() == '+') {
      eat();
    } else if (peek() == '-') {
      eat();
      positive_exp = false;
    }
    if (i_ == s_.size()) return syntax_here(Code::EofWhileParsingValue);
    char e = s_[i_++];
    if (!is_digit(static_cast<unsigned char>(e))) return syntax_here(Code::InvalidNumber);
    std::int64_t exp = e - '0';
    while (is_digit(peek())) {
      eat();
      exp = exp * 10 + (s_[i_ - 1] - '0');
      // Stops before the exponent itself can overflow. A nonzero number with a huge positive
      // exponent is out of range; 0e9999999999 and 1e-9999999999 both become zero, keeping the
      // sign, once the remaining digits are skipped.
      if (exp > std::numeric_limits<std::int32_t>::max()) {
        if (nonzero && positive_exp) return syntax_here(Code::NumberOutOfRange);
        while (is_digit(peek())) eat();
        out.kind = Number::F64;
        out.f = positive ? 0.0 : -0.0;
        return true;
      }
    }
    is_float = true;
  }
  if (!is_float) {
    if (positive) {
      out.kind = Number::U64;
      out.u = sig;
    } else {
      // Unsigned negation wraps, and the cast turns it into the negative value: 5 becomes -5, and
      // 2^63 still fits as the smallest int64. A result that is not negative means either "-0",
      // kept as floating point to preserve its sign, or a magnitude above 2^63.
      auto neg = static_cast<std::int64_t>(0 - sig);
      if (neg >= 0) {
        out.kind = Number::F64;
        out.f = -static_cast<double>(sig);
      } else {
        out.kind = Number::I64;
        out.i = neg;
      }
    }
    return true;
  }
  // strtod() needs a terminated string, and s_ is just a view, so the number is copied. The
  // grammar has been checked by now, so its end pointer is not needed.
  std::string text(s_.substr(start, i_ - start));
  errno = 0;
  double v = std::strtod(text.c_str(), nullptr);
  // A magnitude too large for a double, such as 1e400, comes back as infinity and is refused. One
  // too small is accepted as strtod() rounds it.
  if (std::isinf(v)) return syntax_here(Code::NumberOutOfRange);
  out.kind = Number::F64;
  out.f = v;
  return true;
}

// Checks the grammar but not the range, so 1e400 passes here. At the end of the text the 0 stands
// for "no byte" and falls through to an invalid number.
bool Reader::ignore_number() {
  int c = i_ < s_.size() ? static_cast<unsigned char>(s_[i_++]) : 0;
  if (c == '0') {
    if (is_digit(peek())) return syntax_peek(Code::InvalidNumber);
  } else if (c >= '1' && c <= '9') {
    while (is_digit(peek())) eat();
  } else {
    return syntax_here(Code::InvalidNumber);
  }
  if (peek() == '.') {
    eat();
    bool any = false;
    while (is_digit(peek())) {
      eat();
      any = true;
    }
    if (!any) return syntax_peek(Code::InvalidNumber);
  }
  if (peek() == 'e' || peek() == 'E') {
    eat();
    if (peek() == '+' || peek() == '-') eat();
    int d = i_ < s_.size() ? static_cast<unsigned char>(s_[i_++]) : 0;
    if (!is_digit(d)) return syntax_here(Code::InvalidNumber);
    while (is_digit(peek())) eat();
  }
  return true;
}

// Values of the wrong kind --------------------------------------------------------

bool Reader::invalid_type_here(std::string_view expected) {
  // Reads the misplaced scalar in full, so that the message can name it and the later position
  // falls behind it. If the scalar is itself malformed, that syntax error is reported instead. The
  // result is false on every path.
  std::string unexpected;
  switch (peek()) {
    case 'n':
      eat();
      if (!parse_ident("ull")) return false;
      unexpected = "null";
      break;
    case 't':
      eat();
      if (!parse_ident("rue")) return false;
      unexpected = "boolean `true`";
      break;
    case 'f':
      eat();
      if (!parse_ident("alse")) return false;
      unexpected = "boolean `false`";
      break;
    case '-': {
      eat();
      Number n;
      if (!parse_number(false, n)) return false;
      unexpected = n.describe();
      break;
    }
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
      Number n;
      if (!parse_number(true, n)) return false;
      unexpected = n.describe();
      break;
    }
    case '"': {
      eat();
      std::string s;
      if (!parse_str(s)) return false;
      unexpected = "string " + text::quoted(s);
      break;
    }
    case '[':
      // Brackets are not eaten, so the position of this error stays in front of the list or
      // object, whose content is not examined.
      unexpected = "sequence";
      break;
    case '{':
      unexpected = "map";
      break;
    default:
      return syntax_peek(Code::ExpectedSomeValue);
  }
  std::string m = "invalid type: ";
  m += unexpected;
  m += ", expected ";
  m += expected;
  return data(std::move(m));
}

// Structure -----------------------------------------------------------------------

bool Reader::parse_object_colon() {
  // Blanks may stand before the colon; those after it are left to the reader of the value.
  int c = peek_ws();
  if (c == ':') {
    eat();
    return true;
  }
  return c >= 0 ? syntax_peek(Code::ExpectedColon) : syntax_peek(Code::EofWhileParsingObject);
}

bool Reader::end_seq(bool report) {
  int c = peek_ws();
  if (c == ']') {
    eat();
    return true;
  }
  if (c == ',') {
    eat();
    // Blanks after the comma are skipped even when nothing is reported, because a pending data
    // error takes its position from where the cursor ends up.
    int d = peek_ws();
    if (!report) return false;
    return syntax_peek(d == ']' ? Code::TrailingComma : Code::TrailingCharacters);
  }
  if (!report) return false;
  return c >= 0 ? syntax_peek(Code::TrailingCharacters) : syntax_peek(Code::EofWhileParsingList);
}

bool Reader::end_map(bool report) {
  int c = peek_ws();
  if (c == '}') {
    // This also runs after a data error, before the position is fixed: for the body "{}" with a
    // required field missing, the error lands at column 2, behind the brace.
    eat();
    return true;
  }
  if (c == ',') {
    eat();
    int d = peek_ws();
    if (!report) return false;
    return syntax_peek(d == '}' ? Code::TrailingComma : Code::TrailingCharacters);
  }
  if (!report) return false;
  return c >= 0 ? syntax_peek(Code::TrailingCharacters) : syntax_peek(Code::EofWhileParsingObject);
}

bool Reader::next_element(bool& first, bool& done) {
  int c = peek_ws();
  if (c == ']') {
    // The bracket stays in place for end_seq() to eat. Callers must look at `done` to tell the end
    // of the list from an error.
    done = true;
    return false;
  }
  // A comma counts as a separator only after the first element. In "[,1]" it is left alone, and
  // the reader of the element then reports that a value was expected.
  if (c == ',' && !first) {
    eat();
    c = peek_ws();
  } else if (c >= 0) {
    if (!first) return syntax_peek(Code::ExpectedListCommaOrEnd);
    first = false;
  } else {
    return syntax_peek(Code::EofWhileParsingList);
  }
  // Reached with ']' only after a comma was eaten, since a bracket without one has ended the list
  // above.
  if (c == ']') return syntax_peek(Code::TrailingComma);
  if (c < 0) return syntax_peek(Code::EofWhileParsingValue);
  return true;
}

bool Reader::next_key(bool& first, bool& done, std::string& key) {
  int c = peek_ws();
  if (c == '}') {
    done = true;
    return false;
  }
  if (c == ',' && !first) {
    eat();
    c = peek_ws();
  } else if (c >= 0) {
    if (!first) return syntax_peek(Code::ExpectedObjectCommaOrEnd);
    first = false;
  } else {
    return syntax_peek(Code::EofWhileParsingObject);
  }
  // On success the cursor is behind the closing quote of the key, and the colon is still to be
  // read with parse_object_colon().
  if (c == '"') return read_key(key);
  if (c == '}') return syntax_peek(Code::TrailingComma);
  if (c < 0) return syntax_peek(Code::EofWhileParsingValue);
  return syntax_peek(Code::KeyMustBeAString);
}

// Skips one value of any depth without recursion: only the kind of each open
// bracket is kept, one bit per level.
bool Reader::ignore_value() {
  // Holds the containers around the innermost one, which is kept in `enclosing` and pushed here
  // when another bracket opens. enter() is not called, so the nesting limit does not apply to
  // skipped values.
  std::vector<bool> stack;  // true: array, false: object
  int enclosing = -1;       // -1 none, 1 array, 0 object
  for (;;) {
    int c = peek_ws();
    if (c < 0) return syntax_peek(Code::EofWhileParsingValue);
    // Set to 1 or 0 only when this round opened an array or object; it stays -1 after a complete
    // scalar.
    int frame = -1;
    switch (c) {
      case 'n':
        eat();
        if (!parse_ident("ull")) return false;
        break;
      case 't':
        eat();
        if (!parse_ident("rue")) return false;
        break;
      case 'f':
        eat();
        if (!parse_ident("alse")) return false;
        break;
      case '-':
        eat();
        if (!ignore_number()) return false;
        break;
      case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
        if (!ignore_number()) return false;
        break;
      case '"':
        eat();
        if (!ignore_str()) return false;
        break;
      case '[':
      case '{':
        if (enclosing >= 0) stack.push_back(enclosing == 1);
        enclosing = -1;
        eat();
        frame = c == '[' ? 1 : 0;
        break;
      default:
        return syntax_peek(Code::ExpectedSomeValue);
    }
    bool accept_comma;
    bool array;
    if (frame >= 0) {
      // A container just opened may close at once or go on to its first value, but no comma may
      // come yet.
      accept_comma = false;
      array = frame == 1;
    } else if (enclosing >= 0) {
      accept_comma = true;
      array = enclosing == 1;
      enclosing = -1;
    } else if (!stack.empty()) {
      accept_comma = true;
      array = stack.back();
      stack.pop_back();
    } else {
      // A scalar outside any container is the whole value.
      return true;
    }
    // Closes as many brackets as follow each other. In [1,{"a":2}] the '}' takes the outer array
    // back from the stack, and the ']' then finds the stack empty and ends the skip. A comma, or
    // the first item of a new container, leaves the loop for the next value.
    for (;;) {
      int d = peek_ws();
      if (d == ',' && accept_comma) {
        eat();
        break;
      }
      if ((d == ']' && array) || (d == '}' && !array)) {
        eat();
        if (stack.empty()) return true;
        array = stack.back();
        stack.pop_back();
        accept_comma = true;
        continue;
      }
      if (d >= 0) {
        if (accept_comma)
          return syntax_peek(array ? Code::ExpectedListCommaOrEnd : Code::ExpectedObjectCommaOrEnd);
        break;
      }
      return syntax_peek(array ? Code::EofWhileParsingList : Code::EofWhileParsingObject);
    }
    // In an object the key and its colon are consumed here, so the outer loop always begins at a
    // value.
    if (!array) {
      int d = peek_ws();
      if (d == '"') eat();
      else if (d >= 0) return syntax_peek(Code::KeyMustBeAString);
      else return syntax_peek(Code::EofWhileParsingObject);
      if (!ignore_str()) return false;
      d = peek_ws();
      if (d == ':') eat();
      else if (d >= 0) return syntax_peek(Code::ExpectedColon);
      else return syntax_peek(Code::EofWhileParsingObject);
    }
    if (enclosing >= 0) stack.push_back(enclosing == 1);
    enclosing = array ? 1 : 0;
  }
}

// Untyped values ------------------------------------------------------------------

bool Reader::read_any(nlohmann::json& out) {
  bool ok = read_any_inner(out);
  if (!ok) fix_position();
  return ok;
}

bool Reader::read_any_inner(nlohmann::json& out) {
  int c = peek_ws();
  if (c < 0) return syntax_peek(Code::EofWhileParsingValue);
  switch (c) {
    case 'n':
      eat();
      // The value is stored before the word is checked, so after a failure `out` must not be used.
      out = nullptr;
      return parse_ident("ull");
    case 't':
      eat();
      out = true;
      return parse_ident("rue");
    case 'f':
      eat();
      out = false;
      return parse_ident("alse");
    case '-':
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
      bool positive = c != '-';
      if (!positive) eat();
      Number n;
      if (!parse_number(positive, n)) return false;
      // Storing by kind keeps 64-bit integers exact instead of passing them through a double.
      if (n.kind == Number::U64) out = n.u;
      else if (n.kind == Number::I64) out = n.i;
      else out = n.f;
      return true;
    }
    case '"': {
      eat();
      std::string s;
      if (!parse_str(s)) return false;
      out = std::move(s);
      return true;
    }
    case '[': {
      // Called before the bracket is eaten, so a nesting error counts that bracket in its column.
      // After a refusal leave() is not called, as the whole read has failed.
      if (!enter()) return false;
      eat();
      out = nlohmann::json::array();
      bool ok = true;
      bool first = true;
      for (std::size_t index = 0;; ++index) {
        bool done = false;
        if (!next_element(first, done)) {
          if (!done) ok = false;
          break;
        }
        nlohmann::json v;
        // The segment is pushed only around the read of the element, so errors about commas and
        // brackets carry the location of the list itself.
        push_index(index);
        bool got = read_any(v);
        pop();
        if (!got) {
          ok = false;
          break;
        }
        out.push_back(std::move(v));
      }
      leave();
      // Runs after a failure too, but then reports nothing and only moves the cursor; `ok` keeps
      // the earlier result.
      bool closed = end_seq(ok);
      return ok && closed;
    }
    case '{': {
      if (!enter()) return false;
      eat();
      out = nlohmann::json::object();
      bool ok = true;
      bool first = true;
      std::string key;
      for (;;) {
        bool done = false;
        if (!next_key(first, done, key)) {
          if (!done) ok = false;
          break;
        }
        if (!parse_object_colon()) {
          ok = false;
          break;
        }
        // The segment views `key`, which next_key() overwrites, so pop() must come before the next
        // round. Nested objects use a `key` of their own.
        push_key(key);
        nlohmann::json v;
        bool got = read_any(v);
        pop();
        if (!got) {
          ok = false;
          break;
        }
        // Assigns through the key, so a repeated key replaces the earlier value: {"a":1,"a":2}
        // gives a = 2.
        out[key] = std::move(v);
      }
      leave();
      bool closed = end_map(ok);
      return ok && closed;
    }
    default:
      return syntax_peek(Code::ExpectedSomeValue);
  }
}

// Stops after the first complete value and does not look at the bytes behind it. `error` is
// written only on failure, when `out` may already hold part of the tree.
bool read_any_body(std::string_view body, nlohmann::json& out, ReadError& error) {
  Reader r(body);
  if (r.read_any(out)) return true;
  error = r.take_error();
  return false;
}

}  // namespace zenvaro::json_in

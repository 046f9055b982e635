// Strict streaming reader of request bodies: builds a described structure while it
// reads, without a tree of the document, and reports failures with their location,
// line and column. Kept free of <expected> so that it also builds with clang.
#pragma once

#include <boost/describe.hpp>
#include <boost/mp11.hpp>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "util/describe.hpp"


namespace zenvaro::json_in {

using kinds::is_bawaan;

// A failure to read a body. Syntax errors (malformed JSON, early end) answer 400,
// data errors (well-formed JSON that does not fit) answer 422.
struct ReadError {
  bool syntax = false;
  std::string message;   // "missing field `password`"
  std::string location;  // "satuan_list[1].nama_satuan", empty at the body's own level
  std::size_t line = 0;
  std::size_t column = 0;
  // "location: message at line L column C"
  std::string composed() const;
};

enum class Code : std::uint8_t {
  EofWhileParsingValue,
  EofWhileParsingObject,
  EofWhileParsingList,
  EofWhileParsingString,
  ExpectedSomeValue,
  ExpectedSomeIdent,
  ExpectedColon,
  ExpectedObjectCommaOrEnd,
  ExpectedListCommaOrEnd,
  KeyMustBeAString,
  TrailingComma,
  TrailingCharacters,
  InvalidEscape,
  InvalidNumber,
  NumberOutOfRange,
  InvalidUnicodeCodePoint,
  LoneLeadingSurrogateInHexEscape,
  UnexpectedEndOfHexEscape,
  ControlCharacterWhileParsingString,
  RecursionLimitExceeded,
};
std::string_view code_text(Code c);

// A number as read: unsigned, negative integer, or floating point.
struct Number {
  enum Kind : std::uint8_t { U64, I64, F64 } kind = U64;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
  std::string describe() const;  // "integer `5`", "floating point `1.5`"
};

class Reader {
 public:
  explicit Reader(std::string_view body) : s_(body) {}

  // Bytes -------------------------------------------------------------------
  // Skips blanks; the next byte or -1 at the end. Nothing is consumed.
  int peek_ws() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == ' ' || c == '\n' || c == '\t' || c == '\r') ++i_;
      else return static_cast<unsigned char>(c);
    }
    return -1;
  }
  int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }
  void eat() { ++i_; }

  // Errors ------------------------------------------------------------------
  bool failed() const { return failed_; }
  // Syntax error counting the byte that is next (the end of the body at most).
  bool syntax_peek(Code c);
  // Syntax error at the current point (after the bytes consumed).
  bool syntax_here(Code c);
  // Data error; its position is fixed by the innermost reader that sees it.
  bool data(std::string message);
  // Fixes the position of a data error to the current point.
  void fix_position() {
    if (failed_ && !pos_set_) {
      pos_ = i_;
      pos_set_ = true;
    }
  }
  ReadError take_error() const;

  // Path --------------------------------------------------------------------
  // The key must outlive its segment (callers pop before the key changes).
  void push_key(std::string_view key) { path_.push_back(Segment{key, 0, false}); }
  void push_index(std::size_t index) { path_.push_back(Segment{{}, index, true}); }
  void pop() { path_.pop_back(); }

  // Nesting limit: 127 open arrays and objects.
  bool enter() {
    if (--depth_ == 0) return syntax_peek(Code::RecursionLimitExceeded);
    return true;
  }
  void leave() { ++depth_; }

  // Pieces of the grammar -----------------------------------------------------
  // After the opening quote: the decoded string into `out`.
  bool parse_str(std::string& out);
  // After the first letter of true/false/null: the rest of the word.
  bool parse_ident(std::string_view rest);
  // A number, after an eaten '-' when `positive` is false.
  bool parse_number(bool positive, Number& out);
  // The value under a key that names no field: checked and dropped, at any depth.
  bool ignore_value();
  // Any JSON value into a tree (the untyped body).
  bool read_any(nlohmann::json& out);
  // The error for a value of the wrong kind at the next byte.
  bool invalid_type_here(std::string_view expected);
  // Object key at a '"' (not yet eaten).
  bool read_key(std::string& key);
  bool parse_object_colon();

  // The closing bracket of a list or object. With `report` false only its side
  // effects happen (blanks skipped, a bracket or comma eaten): an earlier error stands.
  bool end_seq(bool report);
  bool end_map(bool report);

  // Steps of a list: before element `index`, skips the comma; false with an error, or
  // false with `done` when the list ends.
  bool next_element(bool& first, bool& done);
  // Steps of an object: reads the next key, or sets `done` at the closing brace.
  bool next_key(bool& first, bool& done, std::string& key);

 private:
  struct Segment {
    std::string_view key;
    std::size_t index;
    bool is_index;
  };
  bool fail(bool syntax, std::string message, std::size_t pos, bool pos_set);
  bool parse_escape(std::string& out);
  bool parse_unicode_escape(std::string& out);
  bool decode_hex_escape(std::uint16_t& out);
  bool ignore_str();
  bool ignore_number();
  bool read_any_inner(nlohmann::json& out);

  std::string_view s_;
  std::size_t i_ = 0;
  int depth_ = 128;
  std::vector<Segment> path_;

  bool failed_ = false;
  bool pos_set_ = false;
  bool syntax_ = false;
  std::size_t pos_ = 0;
  std::string message_;
  std::string location_;
};

// Kinds of fields -------------------------------------------------------------

using kinds::is_optional;
using kinds::is_vector;

template <class T>
inline constexpr bool is_described_v = boost::describe::has_describe_members<T>::value;

template <class T>
using members_of = boost::describe::describe_members<T, boost::describe::mod_public>;

template <class T>
inline constexpr std::size_t field_count_v = boost::mp11::mp_size<members_of<T>>::value;

template <class T>
std::string_view struct_name() {
  return zv_struct_name(static_cast<const T*>(nullptr));
}

// "struct LoginRequest with 2 elements"
template <class T>
std::string struct_with_count() {
  std::string s = "struct ";
  s += struct_name<T>();
  s += " with ";
  s += std::to_string(field_count_v<T>);
  s += field_count_v<T> == 1 ? " element" : " elements";
  return s;
}

// The word for what a field expects.
template <class T>
std::string expected_word() {
  if constexpr (is_optional<T>::value) return expected_word<typename T::value_type>();
  else if constexpr (is_bawaan<T>::value) return expected_word<decltype(T::value)>();
  else if constexpr (std::is_same_v<T, std::string>) return "a string";
  else if constexpr (std::is_same_v<T, bool>) return "a boolean";
  else if constexpr (std::is_same_v<T, std::int8_t>) return "i8";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  else if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, double>) return "f64";
  else if constexpr (is_vector<T>::value) return "a sequence";
  else if constexpr (std::is_same_v<T, nlohmann::json>) return "any valid JSON value";
  else if constexpr (is_described_v<T>) return "struct " + std::string(struct_name<T>());
  else static_assert(sizeof(T) == 0, "unsupported field type");
}

template <class T>
bool read_value(Reader& r, T& out);

namespace detail {

template <class T>
bool read_string(Reader& r, T& out) {
  int c = r.peek_ws();
  bool ok;
  if (c < 0) return r.syntax_peek(Code::EofWhileParsingValue);
  if (c == '"') {
    r.eat();
    out.clear();
    ok = r.parse_str(out);
  } else {
    ok = r.invalid_type_here("a string");
  }
  if (!ok) r.fix_position();
  return ok;
}

inline bool read_bool(Reader& r, bool& out) {
  int c = r.peek_ws();
  bool ok;
  if (c < 0) return r.syntax_peek(Code::EofWhileParsingValue);
  if (c == 't') {
    r.eat();
    ok = r.parse_ident("rue");
    out = true;
  } else if (c == 'f') {
    r.eat();
    ok = r.parse_ident("alse");
    out = false;
  } else {
    ok = r.invalid_type_here("a boolean");
  }
  if (!ok) r.fix_position();
  return ok;
}

template <class T>
bool read_number(Reader& r, T& out) {
  int c = r.peek_ws();
  if (c < 0) return r.syntax_peek(Code::EofWhileParsingValue);
  Number n;
  bool ok;
  if (c == '-') {
    r.eat();
    ok = r.parse_number(false, n);
  } else if (c >= '0' && c <= '9') {
    ok = r.parse_number(true, n);
  } else {
    ok = r.invalid_type_here(expected_word<T>());
    if (!ok) r.fix_position();
    return ok;
  }
  if (!ok) return false;  // grammar errors carry their position
  if constexpr (std::is_same_v<T, double>) {
    out = n.kind == Number::U64 ? static_cast<double>(n.u) : n.kind == Number::I64 ? static_cast<double>(n.i) : n.f;
    return true;
  } else {
    std::string word = expected_word<T>();
    if (n.kind == Number::F64) {
      ok = r.data("invalid type: " + n.describe() + ", expected " + word);
    } else if (n.kind == Number::U64) {
      if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        out = static_cast<T>(n.u);
        return true;
      }
      ok = r.data("invalid value: " + n.describe() + ", expected " + word);
    } else {
      if constexpr (std::is_signed_v<T>) {
        if (n.i >= static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
          out = static_cast<T>(n.i);
          return true;
        }
      }
      ok = r.data("invalid value: " + n.describe() + ", expected " + word);
    }
    r.fix_position();
    return ok;
  }
}

template <class T>
bool read_optional(Reader& r, std::optional<T>& out) {
  int c = r.peek_ws();
  if (c == 'n') {
    r.eat();
    if (!r.parse_ident("ull")) return false;
    out.reset();
    return true;
  }
  T v{};
  if (!read_value(r, v)) return false;
  out = std::move(v);
  return true;
}

template <class T>
bool read_vector(Reader& r, std::vector<T>& out) {
  int c = r.peek_ws();
  if (c < 0) return r.syntax_peek(Code::EofWhileParsingValue);
  bool ok;
  if (c == '[') {
    if (!r.enter()) return false;
    r.eat();
    out.clear();
    ok = true;
    bool first = true;
    for (std::size_t index = 0;; ++index) {
      bool done = false;
      if (!r.next_element(first, done)) {
        if (!done) ok = false;
        break;
      }
      T v{};
      r.push_index(index);
      bool got = read_value(r, v);
      r.pop();
      if (!got) {
        ok = false;
        break;
      }
      out.push_back(std::move(v));
    }
    r.leave();
    bool closed = r.end_seq(ok);
    ok = ok && closed;
  } else {
    ok = r.invalid_type_here("a sequence");
  }
  if (!ok) r.fix_position();
  return ok;
}

template <class T>
constexpr std::array<std::string_view, field_count_v<T>> field_names() {
  std::array<std::string_view, field_count_v<T>> names{};
  std::size_t k = 0;
  boost::mp11::mp_for_each<members_of<T>>([&](auto d) { names[k++] = d.name; });
  return names;
}

template <class T, class F>
void with_field(T& obj, std::size_t index, F&& f) {
  boost::mp11::mp_with_index<field_count_v<T>>(index, [&](auto I) {
    using D = boost::mp11::mp_at_c<members_of<T>, decltype(I)::value>;
    f(obj.*D::pointer, D::name);
  });
}

template <class T>
bool visit_map(Reader& r, T& out) {
  static constexpr auto names = field_names<T>();
  constexpr std::size_t N = field_count_v<T>;
  std::array<bool, N> seen{};
  bool first = true;
  std::string key;
  for (;;) {
    bool done = false;
    if (!r.next_key(first, done, key)) {
      if (done) break;
      return false;
    }
    std::size_t index = N;
    for (std::size_t k = 0; k < N; ++k) {
      if (names[k] == key) {
        index = k;
        break;
      }
    }
    if (index < N && seen[index]) return r.data("duplicate field `" + key + "`");
    if (!r.parse_object_colon()) return false;
    // The key names the location only while its value is read.
    r.push_key(key);
    bool ok;
    if (index < N) {
      with_field(out, index, [&](auto& field, const char*) { ok = read_value(r, field); });
      seen[index] = true;
    } else {
      ok = r.ignore_value();
    }
    r.pop();
    if (!ok) return false;
  }
  for (std::size_t k = 0; k < N; ++k) {
    if (seen[k]) continue;
    bool ok = true;
    with_field(out, k, [&](auto& field, const char* name) {
      using F = std::remove_cvref_t<decltype(field)>;
      if constexpr (is_optional<F>::value) field.reset();
      else if constexpr (is_bawaan<F>::value) field = F{};
      else ok = r.data(std::string("missing field `") + name + "`");
    });
    if (!ok) return false;
  }
  return true;
}

template <class T>
bool visit_seq(Reader& r, T& out) {
  constexpr std::size_t N = field_count_v<T>;
  bool first = true;
  for (std::size_t k = 0; k < N; ++k) {
    bool done = false;
    if (!r.next_element(first, done)) {
      if (!done) return false;
      return r.data("invalid length " + std::to_string(k) + ", expected " + struct_with_count<T>());
    }
    bool ok = true;
    r.push_index(k);
    with_field(out, k, [&](auto& field, const char*) { ok = read_value(r, field); });
    r.pop();
    if (!ok) return false;
  }
  return true;
}

template <class T>
bool read_struct(Reader& r, T& out) {
  int c = r.peek_ws();
  if (c < 0) return r.syntax_peek(Code::EofWhileParsingValue);
  bool ok;
  if (c == '{') {
    if (!r.enter()) return false;
    r.eat();
    ok = visit_map(r, out);
    r.leave();
    bool closed = r.end_map(ok);
    ok = ok && closed;
  } else if (c == '[') {
    if (!r.enter()) return false;
    r.eat();
    ok = visit_seq(r, out);
    r.leave();
    bool closed = r.end_seq(ok);
    ok = ok && closed;
  } else {
    ok = r.invalid_type_here("struct " + std::string(struct_name<T>()));
  }
  if (!ok) r.fix_position();
  return ok;
}

}  // namespace detail

template <class T>
bool read_value(Reader& r, T& out) {
  if constexpr (is_optional<T>::value) return detail::read_optional(r, out);
  else if constexpr (is_bawaan<T>::value) return read_value(r, out.value);
  else if constexpr (std::is_same_v<T, std::string>) return detail::read_string(r, out);
  else if constexpr (std::is_same_v<T, bool>) return detail::read_bool(r, out);
  else if constexpr (std::is_integral_v<T> || std::is_same_v<T, double>) return detail::read_number(r, out);
  else if constexpr (is_vector<T>::value) return detail::read_vector(r, out);
  else if constexpr (std::is_same_v<T, nlohmann::json>) return r.read_any(out);
  else if constexpr (is_described_v<T>) return detail::read_struct(r, out);
  else static_assert(sizeof(T) == 0, "unsupported field type");
}

// Reads a body into a described structure. Bytes after the value are not looked at.
template <class T>
bool read_body(std::string_view body, T& out, ReadError& error) {
  Reader r(body);
  if (read_value(r, out)) return true;
  error = r.take_error();
  return false;
}

// Reads a body as any JSON value (nested at most 127 deep).
bool read_any_body(std::string_view body, nlohmann::json& out, ReadError& error);

}  // namespace zenvaro::json_in

// Query strings read into described structures (form encoding: '+' is a blank).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/reader.hpp"

namespace zenvaro::query_in {

// Pairs split at '&' and at the first '='; '+' and %XX decoded.
std::vector<std::pair<std::string, std::string>> parse_form(std::string_view query);

// Decimal integer with an optional sign; on failure `message` holds the reason
// ("invalid digit found in string", "number too large to fit in target type", ...).
bool parse_integer(std::string_view s, std::int64_t min, std::int64_t max, std::int64_t& out, std::string& message);

template <class T>
bool parse_value(std::string_view s, T& out, std::string& message) {
  if constexpr (std::is_same_v<T, std::string>) {
    out = std::string(s);
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (s == "true") out = true;
    else if (s == "false") out = false;
    else {
      message = "provided string was not `true` or `false`";
      return false;
    }
    return true;
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    std::int64_t v = 0;
    if (!parse_integer(s, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v, message)) return false;
    out = static_cast<T>(v);
    return true;
  } else {
    static_assert(sizeof(T) == 0, "unsupported query field type");
  }
}

// Reads the query into `out`; keys compared exactly, other keys ignored, a known key
// given twice or a required one missing refused. On failure `message` is the reason.
template <class T>
bool read_query(std::string_view query, T& out, std::string& message) {
  using json_in::members_of;
  constexpr std::size_t N = json_in::field_count_v<T>;
  static constexpr auto names = json_in::detail::field_names<T>();
  std::array<bool, N> seen{};
  for (auto& [key, value] : parse_form(query)) {
    std::size_t index = N;
    for (std::size_t k = 0; k < N; ++k)
      if (names[k] == key) index = k;
    if (index == N) continue;
    if (seen[index]) {
      message = "duplicate field `" + key + "`";
      return false;
    }
    seen[index] = true;
    bool ok = true;
    json_in::detail::with_field(out, index, [&](auto& field, const char*) {
      using F = std::remove_cvref_t<decltype(field)>;
      if constexpr (json_in::is_optional<F>::value) {
        typename F::value_type v{};
        ok = parse_value(value, v, message);
        if (ok) field = std::move(v);
      } else {
        ok = parse_value(value, field, message);
      }
    });
    if (!ok) return false;
  }
  for (std::size_t k = 0; k < N; ++k) {
    if (seen[k]) continue;
    bool ok = true;
    json_in::detail::with_field(out, k, [&](auto& field, const char* name) {
      using F = std::remove_cvref_t<decltype(field)>;
      if constexpr (json_in::is_optional<F>::value) field.reset();
      else {
        message = std::string("missing field `") + name + "`";
        ok = false;
      }
    });
    if (!ok) return false;
  }
  return true;
}

}  // namespace zenvaro::query_in

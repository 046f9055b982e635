// Describes a record: its fields, in order, and its name for messages. The JSON reader
// and writer and the row reader all work from this description.
#pragma once

#include <boost/describe.hpp>

#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#define ZV_DESCRIBE_STRUCT(T, ...)            \
  BOOST_DESCRIBE_STRUCT(T, (), (__VA_ARGS__)) \
  [[maybe_unused]] inline constexpr std::string_view zv_struct_name(const T*) { return #T; }

namespace zenvaro::kinds {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

}  // namespace zenvaro::kinds

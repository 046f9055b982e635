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

namespace zenvaro::json_in {

// A request field that takes `Default` when its key is absent. Unlike an optional it
// refuses null, and the array form of a structure still needs its value.
template <class T, T Default>
struct Bawaan {
  T value = Default;
  operator T() const { return value; }
};

}  // namespace zenvaro::json_in

namespace zenvaro::kinds {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_bawaan : std::false_type {};
template <class T, T D>
struct is_bawaan<json_in::Bawaan<T, D>> : std::true_type {};

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

}  // namespace zenvaro::kinds

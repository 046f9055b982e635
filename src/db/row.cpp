// Typed reads from a result row.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mysql.h>

#include "db/database.hpp"

namespace zenvaro::db {

// Looks up a column by name in a fetched row and turns its stored value into the C++ type the
// caller asks for, or into an error that names the column. A read goes through three gates: find
// locates the column, accepts checks the declared type, and decode converts the value with range
// checks. NULL is handled between the last two, so a type mismatch is reported even when the value
// is NULL. Copying and moving reads share this path, since take falls back to get for whatever it
// cannot move. Reads also advance a shared cursor, so even a const read changes the row.
std::optional<double> Decimal::to_double() const {
  double v = 0;
  const char* b = text.data();
  const char* e = b + text.size();
  auto [end, ec] = std::from_chars(b, e, v);
  // Requiring end == e refuses trailing text such as "12.5x". from_chars also parses "inf" and
  // "nan", which the isfinite test turns away.
  if (text.empty() || ec != std::errc{} || end != e || !std::isfinite(v)) return std::nullopt;
  return v;
}

Row::Row(std::shared_ptr<const std::vector<Column>> columns, std::vector<Value> values)
    : columns_(std::move(columns)), values_(std::move(values)) {}

// Returns a pointer into values_, so it is good only while the row lives and is not assigned to.
// `column` is written only on a hit.
const Value* Row::find(std::string_view name, const Column** column) const {
  if (!columns_) return nullptr;
  const auto& cols = *columns_;
  // The smaller size keeps an index valid in both vectors, should their lengths differ.
  const std::size_t n = std::min(cols.size(), values_.size());
  auto found = [&](std::size_t i) {
    // Remembers the column after the hit, so a caller that reads in column order matches on the
    // first comparison each time.
    next_ = i + 1;
    if (column) *column = &cols[i];
    return &values_[i];
  };
  // The shortcut must agree with the scan below, which returns the first column of a name. With
  // columns id, name, id, reading name leaves next_ at 2; if the second id has first_of_name
  // unset, the shortcut is passed over and a read of id still gives column 0.
  if (next_ < n && cols[next_].first_of_name && cols[next_].name == name) return found(next_);
  for (std::size_t i = 0; i < n; ++i)
    if (cols[i].name == name) return found(i);
  return nullptr;
}

namespace {

// Builds the type name used in error texts. Only the integer names leave the switch by break and
// reach the UNSIGNED suffix; the others return at once.
std::string type_name(const Column& c) {
  // The server uses the same type codes for binary and character strings, so the column kind has
  // to tell VARBINARY from VARCHAR and BLOB from TEXT.
  const bool binary = c.kind == ColumnKind::Blob;
  std::string n;
  switch (c.server_type) {
    case MYSQL_TYPE_TINY: n = "TINYINT"; break;
    case MYSQL_TYPE_SHORT: n = "SMALLINT"; break;
    case MYSQL_TYPE_INT24: n = "MEDIUMINT"; break;
    case MYSQL_TYPE_LONG: n = "INT"; break;
    case MYSQL_TYPE_LONGLONG: n = "BIGINT"; break;
    case MYSQL_TYPE_YEAR: return "YEAR";
    case MYSQL_TYPE_BIT: return "BIT";
    case MYSQL_TYPE_FLOAT: return "FLOAT";
    case MYSQL_TYPE_DOUBLE: return "DOUBLE";
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL: return "DECIMAL";
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING: return binary ? "VARBINARY" : "VARCHAR";
    case MYSQL_TYPE_STRING: return binary ? "BINARY" : "CHAR";
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB: return binary ? "BLOB" : "TEXT";
    case MYSQL_TYPE_ENUM: return "ENUM";
    case MYSQL_TYPE_SET: return "SET";
    case MYSQL_TYPE_JSON: return "JSON";
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE: return "DATE";
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_TIME2: return "TIME";
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_DATETIME2: return "DATETIME";
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_TIMESTAMP2: return "TIMESTAMP";
    case MYSQL_TYPE_GEOMETRY: return "GEOMETRY";
    case MYSQL_TYPE_NULL: return "NULL";
    // A server type not listed above is named by its kind, and as a last resort by its number.
    default:
      switch (c.kind) {
        case ColumnKind::Integer: n = "INTEGER"; break;
        case ColumnKind::Float: return "FLOAT";
        case ColumnKind::Double: return "DOUBLE";
        case ColumnKind::Decimal: return "DECIMAL";
        case ColumnKind::Text: return "TEXT";
        case ColumnKind::Blob: return "BLOB";
        case ColumnKind::Date: return "DATE";
        case ColumnKind::Time: return "TIME";
        case ColumnKind::DateTime: return "DATETIME";
        case ColumnKind::Other: return "type " + std::to_string(c.server_type);
      }
  }
  if (c.is_unsigned) n += " UNSIGNED";
  return n;
}

// Left undefined on purpose of the lookup: a type without a specialization fails to compile where
// its name is needed.
template <class T>
struct Target;
template <>
struct Target<std::string> {
  static constexpr const char* name = "text";
};
template <>
struct Target<std::int8_t> {
  static constexpr const char* name = "int8";
};
template <>
struct Target<std::int32_t> {
  static constexpr const char* name = "int32";
};
template <>
struct Target<std::int64_t> {
  static constexpr const char* name = "int64";
};
template <>
struct Target<std::uint64_t> {
  static constexpr const char* name = "uint64";
};
template <>
struct Target<bool> {
  static constexpr const char* name = "bool";
};
template <>
struct Target<double> {
  static constexpr const char* name = "double";
};
template <>
struct Target<Decimal> {
  static constexpr const char* name = "decimal";
};
template <>
struct Target<Date> {
  static constexpr const char* name = "date";
};
template <>
struct Target<Time> {
  static constexpr const char* name = "time";
};
template <>
struct Target<DateTime> {
  static constexpr const char* name = "datetime";
};

template <class T>
constexpr bool is_signed_int = std::is_same_v<T, std::int8_t> || std::is_same_v<T, std::int32_t> ||
                               std::is_same_v<T, std::int64_t>;

// `what` brings its own separator, as in ": cannot read ..." or " is NULL". Code 0 marks a failure
// that did not come from the server, so it never matches a database error number such as the
// deadlock code.
Error column_error(std::string_view name, std::string_view what) {
  return Error{"column `" + std::string(name) + "`" + std::string(what), 0};
}

template <class T>
Error cannot_read(std::string_view name, const Column& c) {
  return column_error(name, ": cannot read " + type_name(c) + " as " + Target<T>::name);
}

// Whether a column of this type decodes as T at all, NULL or not.
template <class T>
bool accepts(const Column& c) {
  // Signedness must match exactly: an unsigned column is refused as int64 even if its values would
  // fit, and a signed one as uint64. Width is not checked here but per value in decode. Only bool
  // takes integers of either sign.
  if constexpr (std::is_same_v<T, std::string>)
    return c.kind == ColumnKind::Text || c.kind == ColumnKind::Blob;
  else if constexpr (is_signed_int<T>)
    return c.kind == ColumnKind::Integer && !c.is_unsigned;
  else if constexpr (std::is_same_v<T, std::uint64_t>)
    return c.kind == ColumnKind::Integer && c.is_unsigned;
  else if constexpr (std::is_same_v<T, bool>)
    return c.kind == ColumnKind::Integer;
  else if constexpr (std::is_same_v<T, double>)
    return c.kind == ColumnKind::Float || c.kind == ColumnKind::Double;
  else if constexpr (std::is_same_v<T, Decimal>)
    return c.kind == ColumnKind::Decimal;
  else if constexpr (std::is_same_v<T, Date>)
    return c.kind == ColumnKind::Date;
  else if constexpr (std::is_same_v<T, Time>)
    return c.kind == ColumnKind::Time;
  else if constexpr (std::is_same_v<T, DateTime>)
    return c.kind == ColumnKind::DateTime;
}

// Decodes a non-NULL value of an accepted column.
template <class T>
Result<T> decode(std::string_view name, const Column& c, const Value& v) {
  if constexpr (is_signed_int<T>) {
    std::int64_t x = 0;
    if (auto p = std::get_if<std::int64_t>(&v)) {
      x = *p;
    } else if (auto u = std::get_if<std::uint64_t>(&v)) {
      // Checked before the cast, because a value above the int64 maximum would turn negative and
      // could then pass the range test below.
      if (*u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::unexpected(column_error(name, ": value " + std::to_string(*u) + " does not fit " +
                                                      Target<T>::name));
      x = static_cast<std::int64_t>(*u);
    } else {
      return std::unexpected(cannot_read<T>(name, c));
    }
    // Narrow targets are tested against the actual value: 100 reads as int8, while 200 gives
    // "value 200 does not fit int8".
    if (x < std::numeric_limits<T>::min() || x > std::numeric_limits<T>::max())
      return std::unexpected(column_error(name, ": value " + std::to_string(x) + " does not fit " + Target<T>::name));
    return static_cast<T>(x);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    if (auto u = std::get_if<std::uint64_t>(&v)) return *u;
    // A value held as signed is taken only when it is not negative; the cast would turn -1 into
    // the largest uint64.
    if (auto p = std::get_if<std::int64_t>(&v); p && *p >= 0) return static_cast<std::uint64_t>(*p);
    return std::unexpected(cannot_read<T>(name, c));
  } else if constexpr (std::is_same_v<T, bool>) {
    if (auto u = std::get_if<std::uint64_t>(&v)) return *u != 0;
    if (auto p = std::get_if<std::int64_t>(&v)) return *p != 0;
    return std::unexpected(cannot_read<T>(name, c));
  } else if constexpr (std::is_same_v<T, double>) {
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto f = std::get_if<float>(&v)) return static_cast<double>(*f);
    return std::unexpected(cannot_read<T>(name, c));
  } else {
    // The remaining types need the variant to hold exactly T; nothing is converted.
    if (auto p = std::get_if<T>(&v)) return *p;
    return std::unexpected(cannot_read<T>(name, c));
  }
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

}  // namespace

template <class T>
Result<T> Row::get(std::string_view name) const {
  // Set by find whenever it returns a value, so c may be dereferenced once v has been checked.
  const Column* c = nullptr;
  const Value* v = find(name, &c);
  if (!v) return std::unexpected(Error{"no column named `" + std::string(name) + "`", 0});
  if constexpr (is_optional<T>::value) {
    using U = typename T::value_type;
    // Tested before NULL, so a wrong field type fails on every row and not just on the first one
    // with a value.
    if (!accepts<U>(*c)) return std::unexpected(cannot_read<U>(name, *c));
    if (std::holds_alternative<std::monostate>(*v)) return T{};
    auto r = decode<U>(name, *c, *v);
    // Result<U> and Result<T> are different types here, so the error is wrapped anew.
    if (!r) return std::unexpected(r.error());
    return T(std::move(*r));
  } else {
    if (!accepts<T>(*c)) return std::unexpected(cannot_read<T>(name, *c));
    if (std::holds_alternative<std::monostate>(*v)) return std::unexpected(column_error(name, " is NULL"));
    return decode<T>(name, *c, *v);
  }
}

// Moves the value out when it can. The column then holds a moved-from value that is still not
// NULL, so take each column once and do not read it afterwards. U is T without its optional;
// wrapping a plain T first gives both cases a value_type.
template <class T>
Result<T> Row::take(std::string_view name) {
  using U = typename std::conditional_t<is_optional<T>::value, T, std::optional<T>>::value_type;
  const Column* c = nullptr;
  // The const_cast only undoes the const that find adds, since take itself runs on a non-const
  // row. When v is null, accepts is not evaluated and c stays untouched.
  if (auto* v = const_cast<Value*>(find(name, &c)); v && accepts<U>(*c))
    if (auto* p = std::get_if<U>(v)) return T(std::move(*p));
  return get<T>(name);  // NULL, or what get refuses
}

// The templates are defined in this source file, so other files can link only against the types
// instantiated here. These four are the ones kDipindah selects in row_reader.hpp; extend both
// together.
template Result<std::string> Row::take<std::string>(std::string_view);
template Result<std::optional<std::string>> Row::take<std::optional<std::string>>(std::string_view);
template Result<Decimal> Row::take<Decimal>(std::string_view);
template Result<std::optional<Decimal>> Row::take<std::optional<Decimal>>(std::string_view);

// Instantiates get for T and for optional<T>; a new readable type also needs a Target name and a
// branch in accepts.
#define ZV_ROW_GET(T)                                                      \
  template Result<T> Row::get<T>(std::string_view) const;                  \
  template Result<std::optional<T>> Row::get<std::optional<T>>(std::string_view) const;

ZV_ROW_GET(std::string)
ZV_ROW_GET(std::int8_t)
ZV_ROW_GET(std::int32_t)
ZV_ROW_GET(std::int64_t)
ZV_ROW_GET(std::uint64_t)
ZV_ROW_GET(bool)
ZV_ROW_GET(double)
ZV_ROW_GET(Decimal)
ZV_ROW_GET(Date)
ZV_ROW_GET(Time)
ZV_ROW_GET(DateTime)

#undef ZV_ROW_GET

}  // namespace zenvaro::db

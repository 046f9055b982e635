// Numeric column reader.
#include "db/columns.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace zenvaro::db {

namespace {

// The whole text has to be a number: "12.5" gives 12.5, while "12.5kg", an empty text, a value out
// of range and NaN give nothing.
std::optional<double> parse_number(std::string_view text) {
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || std::isnan(v)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<double> ambil_kolom_angka_opsional(const Row& row, std::string_view name) {
  const Column* column = nullptr;
  const Value* value = row.find(name, &column);
  if (!value) return std::nullopt;
  // The declared column type decides first and the stored alternative second. An integer column
  // falls to the default and gives nothing, even though it holds a number.
  switch (column->kind) {
    case ColumnKind::Decimal:
      if (auto d = std::get_if<Decimal>(value)) return d->to_double();
      if (auto s = std::get_if<std::string>(value)) return Decimal{*s}.to_double();
      return std::nullopt;
    case ColumnKind::Float:
    case ColumnKind::Double:
      if (auto d = std::get_if<double>(value)) return *d;
      if (auto f = std::get_if<float>(value)) return static_cast<double>(*f);
      if (auto s = std::get_if<std::string>(value)) return parse_number(*s);
      if (auto d = std::get_if<Decimal>(value)) return parse_number(d->text);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

bool ambil_kolom_bendera(const Row& row, std::string_view name) {
  auto v = row.get<std::optional<std::int8_t>>(name);
  return !v || !*v || **v == 1;
}

// A missing column, a NULL and an unreadable value all come out as 0.0; use the optional reader
// where that difference matters.
double ambil_kolom_angka(const Row& row, std::string_view name) {
  return ambil_kolom_angka_opsional(row, name).value_or(0.0);
}

}  // namespace zenvaro::db

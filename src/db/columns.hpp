// Lenient column readers: numbers (DECIMAL first, FLOAT/DOUBLE second) and flags, never
// an error.
#pragma once

#include <optional>
#include <string_view>

#include "db/database.hpp"

namespace zenvaro::db {

double ambil_kolom_angka(const Row& row, std::string_view name);
// For described rows: a field of this type is read with ambil_kolom_angka (and an
// optional one with ambil_kolom_angka_opsional), so rows whose numbers come from
// DECIMAL, FLOAT or DOUBLE columns alike are read without failing.
struct Angka {
  double nilai = 0;
  constexpr Angka() = default;
  constexpr Angka(double v) : nilai(v) {}
  operator double() const { return nilai; }
};
std::optional<double> ambil_kolom_angka_opsional(const Row& row, std::string_view name);

// A flag column (TINYINT(1)) answered as a boolean: false only when the column reads as
// an 8-bit integer other than 1; NULL and a value of another type read true.
bool ambil_kolom_bendera(const Row& row, std::string_view name);
// For described rows, like Angka; the JSON writer writes it as true or false.
struct Bendera {
  bool nilai = true;
  constexpr Bendera() = default;
  constexpr Bendera(bool v) : nilai(v) {}
  operator bool() const { return nilai; }
};

}  // namespace zenvaro::db

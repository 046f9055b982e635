// Numeric column reader: DECIMAL first, FLOAT/DOUBLE second, never an error.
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
  operator double() const { return nilai; }
};
std::optional<double> ambil_kolom_angka_opsional(const Row& row, std::string_view name);

}  // namespace zenvaro::db

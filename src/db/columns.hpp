// Numeric column reader: DECIMAL first, FLOAT/DOUBLE second, never an error.
#pragma once

#include <optional>
#include <string_view>

#include "db/database.hpp"

namespace zenvaro::db {

double ambil_kolom_angka(const Row& row, std::string_view name);
std::optional<double> ambil_kolom_angka_opsional(const Row& row, std::string_view name);

}  // namespace zenvaro::db

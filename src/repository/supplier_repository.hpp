// SQL of the supplier register.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/pengadaan.hpp"

namespace zenvaro::repository {

// The active suppliers by name.
db::Result<std::vector<model::SupplierRow>> daftar_supplier(db::Executor sql);

// One new row, status_aktif 1; the texts bound as given.
db::Result<void> tambah_supplier(db::Executor sql, const model::TambahSupplierRequest& data);

// Every column but the id and the flag; the number of rows the id matched.
db::Result<std::uint64_t> update_supplier(db::Executor sql, std::string_view id_supplier,
                                          const model::UpdateSupplierRequest& data);

// The id as stored, when a supplier of that id exists (compared as the database compares keys).
db::Result<std::optional<std::string>> ambil_id_supplier(db::Executor sql, std::string_view id_supplier);

}  // namespace zenvaro::repository

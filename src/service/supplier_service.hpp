// The supplier register: list, registration and change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/pengadaan.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service {

// "Distributor dengan ID '{}' tidak ditemukan"
std::string pesan_supplier_tidak_ditemukan(std::string_view id_supplier);

// The first failed check of a supplier's id, name and payment term, or nothing.
std::optional<std::string> validasi_supplier(std::string_view id_supplier, std::string_view nama_supplier,
                                             std::int32_t hari_jatuh_tempo);

Hasil<std::vector<model::SupplierRow>> daftar_supplier(const db::Pool& pool);
// Id and name trimmed, the other texts as sent.
Hasil<void> tambah_supplier(const db::Pool& pool, const model::TambahSupplierRequest& req);
// Every text trimmed, a blank optional one stored as NULL.
Hasil<void> update_supplier(const db::Pool& pool, std::string_view id_supplier, model::UpdateSupplierRequest req);

}  // namespace zenvaro::service

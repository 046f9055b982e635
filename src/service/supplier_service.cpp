/*
 * Validates and trims supplier data, then writes it in a transaction; the list is a plain read.
 * Registration and change share one validation, run on the text as sent and before a transaction
 * is opened, and trim afterwards. A change learns from the number of matched rows whether the
 * supplier exists.
 */
#include "service/supplier_service.hpp"

#include <fmt/format.h>

#include "repository/supplier_repository.hpp"
#include "util/text.hpp"

namespace zenvaro::service {

std::string pesan_supplier_tidak_ditemukan(std::string_view id_supplier) {
  return fmt::format("Distributor dengan ID '{}' tidak ditemukan", id_supplier);
}

std::optional<std::string> validasi_supplier(std::string_view id_supplier, std::string_view nama_supplier,
                                             std::int32_t hari_jatuh_tempo) {
  if (text::is_blank(id_supplier)) return "ID distributor tidak boleh kosong";
  if (text::is_blank(nama_supplier)) return "Nama distributor tidak boleh kosong";
  // A term of 0 days passes.
  if (hari_jatuh_tempo < 0) return "Hari jatuh tempo tidak boleh bernilai negatif";
  return std::nullopt;
}

Hasil<std::vector<model::SupplierRow>> daftar_supplier(const db::Pool& pool) {
  return repository::daftar_supplier(pool);
}

Hasil<void> tambah_supplier(const db::Pool& pool, const model::TambahSupplierRequest& req) {
  if (auto salah = validasi_supplier(req.id_supplier, req.nama_supplier, req.hari_jatuh_tempo))
    return ditolak(std::move(*salah));
  // The request is const, so the trimmed id and name go into a copy; " S1 " is stored as "S1".
  model::TambahSupplierRequest data = req;
  data.id_supplier = std::string(text::trim(req.id_supplier));
  data.nama_supplier = std::string(text::trim(req.nama_supplier));
  return db::dalam_transaksi(pool, [&](db::Transaction& tx) -> Hasil<void> {
    ZV_TRY_VOID(repository::tambah_supplier(tx, data));
    return {};
  });
}

Hasil<void> update_supplier(const db::Pool& pool, std::string_view id_supplier, model::UpdateSupplierRequest req) {
  if (auto salah = validasi_supplier(id_supplier, req.nama_supplier, req.hari_jatuh_tempo))
    return ditolak(std::move(*salah));
  // Trimmed as on registration, so " S1 " matches the row stored as "S1".
  const auto id = text::trim(id_supplier);
  req.nama_supplier = std::string(text::trim(req.nama_supplier));
  // The loop runs over pointers so that it changes req itself; a braced list of the strings would
  // hold copies.
  for (auto* s : {&req.nomor_telepon, &req.alamat, &req.nama_sales, &req.telepon_sales, &req.nomor_rekening_bank})
    *s = text::trim_opsional(*s);
  return db::dalam_transaksi(pool, [&](db::Transaction& tx) -> Hasil<void> {
    ZV_TRY(const auto cocok, repository::update_supplier(tx, id, req));
    if (cocok == 0) return ditolak(pesan_supplier_tidak_ditemukan(id));
    return {};
  });
}

}  // namespace zenvaro::service

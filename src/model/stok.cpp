/*
 * Pure helpers over batch rows already in memory: the counting rule and a linear look-up by id.
 */
#include "model/stok.hpp"

namespace zenvaro::model {

bool dihitung(std::string_view status_batch, std::int64_t status_aktif) {
  return status_batch == kStatusAktif && status_aktif == 1;
}

const BatchTerkunci* cari_terkunci(std::span<const BatchTerkunci> locked, std::int32_t id_batch) {
  for (const auto& b : locked)
    if (b.id_batch == id_batch) return &b;
  return nullptr;
}

}  // namespace zenvaro::model

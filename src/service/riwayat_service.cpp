/*
 * Serves the sales history, the newest returns and the dashboard figures by handing each call to
 * the repository function of the same name. Limits, offsets and day counts go through unchanged
 * and nothing is checked here, so a caller must bring them into range first.
 */
#include "service/riwayat_service.hpp"

#include "repository/riwayat_repository.hpp"

namespace zenvaro::service {

Hasil<std::vector<model::RiwayatPenjualanRow>> daftar_riwayat_penjualan(const db::Pool& pool, std::int64_t limit,
                                                                        std::int64_t offset) {
  return repository::daftar_riwayat_penjualan(pool, limit, offset);
}

Hasil<std::vector<model::ReturPenjualanRow>> daftar_retur_penjualan(const db::Pool& pool, std::int32_t batas) {
  return repository::daftar_retur_penjualan(pool, batas);
}

Hasil<std::vector<model::PenjualanHarianRow>> ambil_penjualan_harian(const db::Pool& pool, std::int64_t hari) {
  return repository::ambil_penjualan_harian(pool, hari);
}

Hasil<std::vector<model::TopObatRow>> ambil_top_obat(const db::Pool& pool, std::int64_t batas) {
  return repository::ambil_top_obat(pool, batas);
}

}  // namespace zenvaro::service

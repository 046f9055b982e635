/*
 * Answers the read-only list requests. Each handler asks the service for rows and returns them as
 * data, or an error with its own prefix. History and returns need just a login, while the
 * dashboard lists are limited by role.
 */
#include "presentation/riwayat_handler.hpp"

#include "presentation/jawaban.hpp"
#include "service/riwayat_service.hpp"

namespace zenvaro::presentation {

namespace peran = model::peran;

http::Response riwayat_penjualan_handler(db::Pool pool, http::Query<model::HalamanQuery> query, Sesi<>) {
  // Missing paging values become limit 50 and offset 0, each independently of the other.
  auto rows = service::daftar_riwayat_penjualan(pool, query.value.limit.value_or(50), query.value.offset.value_or(0));
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal memuat riwayat: "});
  return berhasil_data(*rows);
}

http::Response daftar_retur_handler(db::Pool pool, Sesi<>) {
  auto rows = service::daftar_retur_penjualan(pool, 100);
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal memuat daftar retur: "});
  return berhasil_data(*rows);
}

http::Response dashboard_penjualan_harian_handler(db::Pool pool, Sesi<peran::kPemilikApoteker>) {
  auto rows = service::ambil_penjualan_harian(pool, 30);
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal memuat data penjualan: "});
  return berhasil_data(*rows);
}

http::Response dashboard_top_obat_handler(db::Pool pool, Sesi<peran::kPemilikApoteker>) {
  // The 10 is the number of drugs; unlike the daily sales call, no day count is passed from here.
  auto rows = service::ambil_top_obat(pool, 10);
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal memuat top obat: "});
  return berhasil_data(*rows);
}

}  // namespace zenvaro::presentation

// Read-only lists over the sales and their returns: the history page, the newest returns
// and the dashboard's figures.
#pragma once

#include <cstdint>
#include <vector>

#include "db/database.hpp"
#include "model/riwayat_penjualan.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service {

// The history page, newest first, and the newest `batas` returns.
Hasil<std::vector<model::RiwayatPenjualanRow>> daftar_riwayat_penjualan(const db::Pool& pool, std::int64_t limit,
                                                                        std::int64_t offset);
Hasil<std::vector<model::ReturPenjualanRow>> daftar_retur_penjualan(const db::Pool& pool, std::int32_t batas);

// The dashboard: counted sales per day over the last `hari` days, and the `batas` drugs
// sold most over the last 30 days.
Hasil<std::vector<model::PenjualanHarianRow>> ambil_penjualan_harian(const db::Pool& pool, std::int64_t hari);
Hasil<std::vector<model::TopObatRow>> ambil_top_obat(const db::Pool& pool, std::int64_t batas);

}  // namespace zenvaro::service

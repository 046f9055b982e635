// SQL of the read-only lists over sales and returns: the history page, the newest
// returns and the dashboard's figures.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/riwayat_penjualan.hpp"

namespace zenvaro::repository {

// The history page's one statement; binds the limit and the offset. The returns are
// summed per listed sale (on the index of nomor_nota), not over every return.
#define ZV_RETUR_NOTA "COALESCE((SELECT SUM(r.total_retur) FROM retur_penjualan r WHERE r.nomor_nota = p.nomor_nota), 0.0)"
inline constexpr std::string_view kSqlRiwayatPenjualan =
    "SELECT p.nomor_nota, DATE_FORMAT(p.tanggal_waktu, '%Y-%m-%d %H:%i:%s') AS tanggal_waktu, p.id_pelanggan, "
    "COALESCE(pl.nama_pelanggan, p.nama_pasien, 'Umum') AS nama_pelanggan, p.jenis_penjualan, "
    "p.metode_pembayaran, p.total_bruto + 0.0 AS total_bruto, p.diskon_nominal + 0.0 AS diskon_nominal, "
    "p.ppn_nominal + 0.0 AS ppn_nominal, p.pembulatan + 0.0 AS pembulatan, p.total_netto + 0.0 AS total_netto, "
    ZV_RETUR_NOTA " + 0.0 AS total_retur, "
    "CASE WHEN " ZV_RETUR_NOTA " <= 0 THEN 'normal' "
    "WHEN " ZV_RETUR_NOTA " >= p.total_netto THEN 'retur_penuh' "
    "ELSE 'retur_sebagian' END AS status_retur, "
    "p.status_pembayaran, p.foto_resep_url, u.nama_lengkap AS nama_kasir "
    "FROM penjualan p "
    "LEFT JOIN pelanggan pl ON pl.id_pelanggan = p.id_pelanggan "
    "LEFT JOIN pengguna u ON u.id_pengguna = p.id_pengguna "
    "ORDER BY p.tanggal_waktu DESC LIMIT ? OFFSET ?";
#undef ZV_RETUR_NOTA
db::Result<std::vector<model::RiwayatPenjualanRow>> daftar_riwayat_penjualan(db::Executor sql, std::int64_t limit,
                                                                             std::int64_t offset);
db::Result<std::vector<model::ReturPenjualanRow>> daftar_retur_penjualan(db::Executor sql, std::int32_t batas);
db::Result<std::vector<model::PenjualanHarianRow>> ambil_penjualan_harian(db::Executor sql, std::int64_t hari);
db::Result<std::vector<model::TopObatRow>> ambil_top_obat(db::Executor sql, std::int64_t batas);

}  // namespace zenvaro::repository

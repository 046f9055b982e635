// Purchase orders: creation with its number, list, detail, closing and deletion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/pengadaan.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service {

inline constexpr std::int64_t kBatasDaftarSp = 100;

// The number prefix of an order's kind, by exact bytes; "SP-REG" for any other text.
std::string_view awalan_nomor_sp(std::string_view jenis_sp);

// The new order's number. Refused before any number is drawn: no lines, a supplier
// without a row, a line's quantity not above 0, a unit that is not the line's drug's.
Hasil<std::string> buat_surat_pesanan(const db::Pool& pool, const model::BuatSpRequest& req,
                                      std::string_view id_apoteker);

Hasil<std::vector<model::SuratPesananRow>> daftar_surat_pesanan(const db::Pool& pool);
// tidak_ditemukan when no order has that number (or its supplier or user has no row).
Hasil<model::SuratPesananDetailResponse> ambil_detail_surat_pesanan(const db::Pool& pool, std::string_view nomor_sp);

// "selesai" whatever the order's state; tidak_ditemukan when no order has the number.
Hasil<void> tutup_surat_pesanan(const db::Pool& pool, std::string_view nomor_sp);
// Removes an order still "draf" or "terkirim" that nothing was received on and no
// receipt cites, lines and header together.
Hasil<void> hapus_surat_pesanan(const db::Pool& pool, std::string_view nomor_sp);

}  // namespace zenvaro::service

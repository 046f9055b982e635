// Goods receipts: a supplier's invoice posted into batches, stock, unit prices, the cited
// purchase order and the journal, in one transaction; and the receipt history.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/penerimaan.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service {

inline constexpr std::int32_t kBatasRiwayatPenerimaan = 50;

// A line's figures: base units (factor x (bought + bonus)) rounded to four decimals once,
// the subtotal to cents, the base unit's cost as subtotal / base units (0 without base
// units); the margin (25 when not given) and the base unit's sale price, from the sale
// price of one unit when given (divided by the factor, or by 1 below a factor of 2).
model::AngkaBarisPenerimaan hitung_baris_penerimaan(const model::ItemPenerimaanRequest& item);

// The invoice's totals from the lines' rounded subtotals, each to cents.
model::TotalPenerimaan hitung_total_penerimaan(const model::SimpanPenerimaanRequest& req,
                                               const std::vector<model::AngkaBarisPenerimaan>& baris);

// The UMUM, GROSIR, MITRA and KARYAWAN prices of a unit of factor `faktor_kali`:
// UMUM = f x the base unit's sale price, the others 95, 90 and 85 % of the rounded UMUM,
// each rounded to a whole number, halves away from zero.
std::array<double, 4> harga_tingkat_penerimaan(std::int32_t faktor_kali, double harga_jual_satuan_dasar);

// Posts the receipt and returns its TRM- number. Refused before any database work: a
// blank invoice number, no lines, a negative net total, a negative discount or PPN, a
// line whose quantities, factor, price, discount, margin or sale price are out of range.
// Inside the transaction, before the number: a supplier without a row, a line whose unit
// is not its drug's, a cash account (not on credit) that is not an active account.
Hasil<std::string> proses_penerimaan(const db::Pool& pool, const model::SimpanPenerimaanRequest& req,
                                     std::string_view id_pengguna);

// The newest receipts, at most kBatasRiwayatPenerimaan.
Hasil<std::vector<model::RiwayatPenerimaanRow>> daftar_penerimaan(const db::Pool& pool);

}  // namespace zenvaro::service

// Sales returns: goods of an earlier sale taken back into their batches, the refund by
// its method and the entry that reverses the revenue.
#pragma once

#include <string>
#include <string_view>

#include "db/database.hpp"
#include "model/jurnal.hpp"
#include "model/retur.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service {

// "Nota transaksi {} tidak ditemukan".
std::string pesan_nota_tidak_ditemukan(std::string_view nomor_nota);

// The money of a return from the sale's stored gross total and rounding.
model::UangRetur hitung_uang_retur(double total_retur, double total_bruto, double pembulatan);

// Whether the refund is set against the customer's receivable.
bool retur_potong_piutang(std::string_view metode_pengembalian);

// The return's entry against the sale `nomor_nota`: revenue back, the rounding share, the
// refund by method.
model::JurnalBaru susun_jurnal_retur(const model::ReturPenjualanRequest& req, std::string_view nomor_nota,
                                     const model::UangRetur& uang, std::string_view nomor_retur,
                                     std::string_view id_pengguna, const model::PemetaanAkun& pemetaan);

// Records one return in one transaction and answers its RJ- number.
Hasil<std::string> simpan_retur_penjualan(const db::Pool& pool, const model::ReturPenjualanRequest& req,
                                          const std::string& id_pengguna);

}  // namespace zenvaro::service

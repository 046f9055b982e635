// SQL of the financial reports. Plain reads on the pool; the dates are bound as given
// and compared with the entries' DATE, both ends included.
#pragma once

#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/laporan_keuangan.hpp"

namespace zenvaro::repository {

// Credits less debits of the revenue accounts' lines in the period; 0 without lines.
db::Result<double> total_pendapatan(db::Executor sql, std::string_view tgl_awal, std::string_view tgl_akhir);
// Debits less credits of the cost-of-goods account's lines in the period, whatever
// that account's row says; 0 without lines.
db::Result<double> total_hpp(db::Executor sql, std::string_view tgl_awal, std::string_view tgl_akhir);
// Debits less credits per expense account but the cost of goods, for the accounts with
// lines in the period, largest first.
db::Result<std::vector<model::RincianBebanRow>> rincian_beban(db::Executor sql, std::string_view tgl_awal,
                                                              std::string_view tgl_akhir);

// Every active account of aset, kewajiban and ekuitas (headers included) with the sums
// of all its lines ever posted, by code.
db::Result<std::vector<model::SaldoAkunNeraca>> ambil_saldo_neraca(db::Executor sql);

}  // namespace zenvaro::repository

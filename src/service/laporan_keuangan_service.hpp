// The financial reports, computed from the journal and the chart of accounts.
#pragma once

#include <string>
#include <vector>

#include "db/database.hpp"
#include "model/laporan_keuangan.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service {

// Revenue, cost of goods, gross profit, the other expenses by account and the net
// profit of the entries dated from tgl_awal to tgl_akhir, texts as given; an absent
// one is the first of the local month, or the local today.
Hasil<model::LabaRugiResponse> hitung_laba_rugi(const db::Pool& pool, const model::PeriodeQuery& periode);

// The active balance-sheet accounts with their balances on their normal side: debit less
// credit where posisi_normal is exactly "debet", credit less debit otherwise.
Hasil<std::vector<model::NeracaRow>> ambil_neraca(const db::Pool& pool);

}  // namespace zenvaro::service

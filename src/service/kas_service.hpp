// Money moved between two accounts of the chart, and operating expenses paid from one.
#pragma once

#include <string>
#include <string_view>

#include "db/database.hpp"
#include "model/kas.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service {

// Records the movement and its entry (the target debited, the source credited) in one
// transaction; the MUT- number. The amount is taken to the cent. Refused: an amount of 0
// or below, the two codes equal as sent, either code not an active account.
Hasil<std::string> mutasi_kas(const db::Pool& pool, const model::MutasiKasRequest& req, std::string_view id_pengguna);

// Posts the expense (the expense account debited, the paying account credited) in its
// own transaction; the BBN- evidence number. The amount is taken to the cent. Refused:
// an amount of 0 or below, either code not an active account.
Hasil<std::string> catat_beban_operasional(const db::Pool& pool, const model::BebanOperasionalRequest& req,
                                           std::string_view id_pengguna);

}  // namespace zenvaro::service

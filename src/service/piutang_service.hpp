// Receivables of credit sales: the list, and the recording of a payment on one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/piutang.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service {

Hasil<std::vector<model::PiutangRow>> daftar_piutang(const db::Pool& pool);

// Records the payment and returns its BYR-PIU- number: the payment row, the sale "lunas"
// once its payments and the returns set against it reach its total (less 0.01), the
// customer's balance lowered (not below 0) and the entry debiting the cash account and
// crediting the receivable, in one transaction that holds the sale's lock from its first
// read. The amount is taken to the cent. Refused: an amount of 0 or below, a blank
// number, a sale that does not exist, one that is no open credit sale or has nothing left
// to pay, a cash account that is not an active account.
Hasil<std::string> bayar_piutang(const db::Pool& pool, const model::BayarPiutangRequest& req,
                                 std::string_view id_pengguna);

}  // namespace zenvaro::service

// SQL of a customer's receivable as the sale and the return change it.
#pragma once

#include <optional>
#include <string_view>

#include "db/database.hpp"
#include "model/pelanggan.hpp"

namespace zenvaro::repository {

// The customer's limit and outstanding receivable, locked until the transaction ends;
// nothing when no customer has the id.
db::Result<std::optional<model::PlafonPelangganRow>> kunci_plafon_pelanggan(db::Transaction& tx,
                                                                           std::string_view id_pelanggan);
// sisa_piutang + jumlah.
db::Result<void> tambah_piutang_pelanggan(db::Transaction& tx, double jumlah, std::string_view id_pelanggan);
// sisa_piutang - jumlah, never below 0.00.
db::Result<void> kurangi_piutang_pelanggan(db::Transaction& tx, double jumlah, std::string_view id_pelanggan);

}  // namespace zenvaro::repository

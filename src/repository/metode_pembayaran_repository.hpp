// SQL of payment methods.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/metode_pembayaran.hpp"

namespace zenvaro::repository {

// Every method (only the active ones when asked) with its account's name, by urutan then
// id_metode.
db::Result<std::vector<model::MetodePembayaranRow>> daftar_metode_pembayaran(db::Executor sql, bool aktif_saja);

// The method of this id, active or not; a NULL in a required column fails the read.
db::Result<std::optional<model::MetodePembayaranRow>> ambil_metode_pembayaran(db::Executor sql,
                                                                              std::string_view id_metode);
// The method's name and system flag, locked until the transaction ends.
db::Result<std::optional<model::MetodePembayaranSistem>> kunci_metode_pembayaran(db::Transaction& tx,
                                                                                std::string_view id_metode);

// Inserts the method active and not built in, or overwrites the one of that id and makes
// it active again, keeping its system flag.
db::Result<void> simpan_metode_pembayaran(db::Transaction& tx, const model::MetodePembayaranBaru& m);
db::Result<void> nonaktifkan_metode_pembayaran(db::Transaction& tx, std::string_view id_metode);

}  // namespace zenvaro::repository

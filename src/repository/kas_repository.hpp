// SQL of money moved between cash and bank accounts (mutasi_kas_bank).
#pragma once

#include "db/database.hpp"
#include "model/kas.hpp"

namespace zenvaro::repository {

// A new movement; a taken number fails with the database's duplicate-key text.
db::Result<void> simpan_mutasi_kas(db::Transaction& tx, const model::MutasiKasBaru& m);
// The movement of a fixed number, or, when it exists already, its amount and text
// replaced (date, session, accounts and user kept).
db::Result<void> simpan_atau_ganti_mutasi_kas(db::Transaction& tx, const model::MutasiKasBaru& m);

}  // namespace zenvaro::repository

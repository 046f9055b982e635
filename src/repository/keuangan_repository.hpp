// SQL of the finance area: the pharmacy profile.
#pragma once

#include <optional>

#include "db/database.hpp"
#include "model/profil_apotek.hpp"

namespace zenvaro::repository {

// The row whose id_profil is 1, if any; a NULL in a required column or a rate column
// that is not DECIMAL fails the read.
db::Result<std::optional<model::ProfilApotekRow>> ambil_profil_apotek(db::Executor sql);
// The same row, locked until the transaction ends.
db::Result<std::optional<model::ProfilApotekRow>> ambil_profil_apotek_untuk_diubah(db::Executor sql);
// Writes every column but id_profil and logo_url of row 1.
db::Result<void> update_profil_apotek(db::Executor sql, const model::PembaruanProfilApotek& p);

}  // namespace zenvaro::repository

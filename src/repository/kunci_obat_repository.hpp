// The drug rows an operation moves stock of, locked first (ascending id_obat) with their
// codes as stored: the database matches a code under the column's collation, so a request
// may spell it in another letter case or with trailing blanks. Lock the batches after it
// (kunci_stok with no drugs).
#pragma once

#include <span>
#include <string>

#include "db/database.hpp"
#include "model/kode_tersimpan.hpp"

namespace zenvaro::repository {

// Locks the drugs of these codes and gives each code that matched a drug its stored
// spelling. Codes may repeat; a code that matches nothing is left out.
db::Result<model::KodeTersimpan> kunci_obat(db::Transaction& tx, std::span<const std::string> kode);

}  // namespace zenvaro::repository

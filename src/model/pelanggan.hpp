// A customer's credit figures, as the sale and the return read and change them.
#pragma once

#include <string>

#include "db/columns.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

// The customer's limit and outstanding receivable (NULL reads 0; a limit of 0 is no limit).
struct PlafonPelangganRow {
  db::Angka plafon;
  db::Angka sisa;
  std::string id_pelanggan;  // as stored
};
ZV_DESCRIBE_STRUCT(PlafonPelangganRow, plafon, sisa, id_pelanggan)

}  // namespace zenvaro::model

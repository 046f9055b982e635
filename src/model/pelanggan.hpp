// A customer's credit figures, as the sale and the return read and change them.
#pragma once

#include "db/columns.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

// The customer's limit and outstanding receivable (NULL reads 0; a limit of 0 is no limit).
struct PlafonPelangganRow {
  db::Angka plafon;
  db::Angka sisa;
};
ZV_DESCRIBE_STRUCT(PlafonPelangganRow, plafon, sisa)

}  // namespace zenvaro::model

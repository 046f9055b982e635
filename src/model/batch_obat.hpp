// A stock batch as read and answered: an element of a drug's active batches, and the
// batch detail. The statements name their columns after the fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/columns.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

struct BatchObatResponse {
  std::int32_t id_batch = 0;
  std::string nomor_batch;
  std::string tanggal_kadaluarsa;  // "%Y-%m-%d"
  db::Angka sisa_stok;
  std::optional<db::Angka> harga_beli_satuan_dasar;
  std::optional<db::Angka> margin_persen;
  std::optional<db::Angka> harga_jual_satuan_dasar;
  std::string status_batch;
};
ZV_DESCRIBE_STRUCT(BatchObatResponse, id_batch, nomor_batch, tanggal_kadaluarsa, sisa_stok, harga_beli_satuan_dasar,
                   margin_persen, harga_jual_satuan_dasar, status_batch)

}  // namespace zenvaro::model

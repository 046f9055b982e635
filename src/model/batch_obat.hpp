// A stock batch as answered: an element of a drug's active batches, and the batch detail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/describe.hpp"

namespace zenvaro::model {

struct BatchObatResponse {
  std::int32_t id_batch = 0;
  std::string nomor_batch;
  std::string tanggal_kadaluarsa;  // "%Y-%m-%d"
  double sisa_stok = 0;
  std::optional<double> harga_beli_satuan_dasar;
  std::optional<double> margin_persen;
  std::optional<double> harga_jual_satuan_dasar;
  std::string status_batch;
};
ZV_DESCRIBE_STRUCT(BatchObatResponse, id_batch, nomor_batch, tanggal_kadaluarsa, sisa_stok, harga_beli_satuan_dasar,
                   margin_persen, harga_jual_satuan_dasar, status_batch)

}  // namespace zenvaro::model

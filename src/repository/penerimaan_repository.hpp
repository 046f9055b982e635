// SQL of goods receipts: the header and its lines, the drug's units as the receipt
// reprices them, and the receipt history. Every statement of the posting runs on its
// transaction; stock moves through the stock module, order lines through
// surat_pesanan_repository.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/penerimaan.hpp"

namespace zenvaro::repository {

// The header (16 columns) and one line (12 columns).
db::Result<void> simpan_header_penerimaan(db::Transaction& tx, const model::PenerimaanBaru& header);
db::Result<void> simpan_detail_penerimaan(db::Transaction& tx, const model::DetailPenerimaanBaru& detail);

// Every unit of the drug with its factor, in no set order.
db::Result<std::vector<model::FaktorSatuanRow>> daftar_faktor_satuan_obat(db::Transaction& tx,
                                                                          std::string_view id_obat);
// The unit's purchase price.
db::Result<void> setel_harga_beli_satuan(db::Transaction& tx, std::int32_t id_satuan, double harga_beli);
// The sale prices of the unit's UMUM, GROSIR, MITRA and KARYAWAN rows that exist (in
// that order in `harga`); a missing tier is not created.
db::Result<void> setel_harga_jual_satuan(db::Transaction& tx, std::int32_t id_satuan,
                                         const std::array<double, 4>& harga);

// The newest `batas` receipts whose supplier has a row, newest first.
db::Result<std::vector<model::RiwayatPenerimaanRow>> daftar_penerimaan(db::Executor sql, std::int32_t batas);

}  // namespace zenvaro::repository

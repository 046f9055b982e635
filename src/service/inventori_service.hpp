// Rules of the drug master: the drug list, the barcode look-up, and drug creation,
// update, deactivation and reactivation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/obat.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service {

// Up to 1000 whole drugs by name. `q` is trimmed; blank counts as absent. All four
// statements read one snapshot, so the stock figure and the batches agree.
Hasil<std::vector<model::ObatResponse>> daftar_obat(const db::Pool& pool, std::optional<std::string_view> q,
                                                    std::optional<std::int32_t> kategori_id,
                                                    std::optional<std::int32_t> indikasi_id,
                                                    std::optional<std::int8_t> status_aktif);

// The drug of the unit carrying `code` exactly as given; not found otherwise.
Hasil<std::string> cari_id_obat_dari_barcode(const db::Pool& pool, std::string_view code);

// The unit-list rules; the first broken rule's message.
Hasil<void> cek_daftar_satuan(const std::vector<model::SatuanInputRequest>& list);

// The drug with its links, units and four tier prices per unit, in one transaction.
Hasil<void> tambah_obat(const db::Pool& pool, const model::TambahObatRequest& req);

// The drug that the database matches to `id_obat` (as received) with its links and,
// when given, its unit list reconciled, in one transaction; every row written under the
// drug's key as stored. Not found when no drug has the id.
Hasil<void> update_obat(const db::Pool& pool, std::string_view id_obat, const model::UpdateObatRequest& req);

// status_aktif 0 or 1 for the trimmed id; not found when no drug has it.
Hasil<void> nonaktifkan_obat(const db::Pool& pool, std::string_view id_obat);
Hasil<void> aktifkan_obat(const db::Pool& pool, std::string_view id_obat);

}  // namespace zenvaro::service

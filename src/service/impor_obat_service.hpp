// Rules of the drug master import: the preview, which judges every row and writes
// nothing, and the execution, which creates the acceptable rows as drugs with their
// units and four tier prices.
#pragma once

#include <chrono>
#include <vector>

#include "db/database.hpp"
#include "model/impor_obat.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service {

// How long an execution waits for the one before it.
inline constexpr std::chrono::milliseconds kTungguImporLain = std::chrono::seconds(60);

// Each row's verdict with its messages, the row as completed and its mapped category and
// class, and the totals. A failed look-up is the failure.
Hasil<model::PreviewImportResponse> preview_import_obat(const db::Pool& pool,
                                                        std::vector<model::ItemImportObatRaw> items);

// The rows that pass, written in one transaction; missing categories created before it
// (they stay when it fails). One execution at a time in the process: a later one waits
// up to `tunggu` from its look-ups on, so that it judges against the earlier one's drugs.
Hasil<model::EksekusiImportResponse> eksekusi_import_obat(const db::Pool& pool,
                                                          const std::vector<model::ItemImportObatRaw>& items,
                                                          std::chrono::milliseconds tunggu = kTungguImporLain);

}  // namespace zenvaro::service

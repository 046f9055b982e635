// Payment methods: the list, the save that creates or overwrites one, the deactivation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/metode_pembayaran.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service {

Hasil<std::vector<model::MetodePembayaranRow>> daftar_metode_pembayaran(const db::Pool& pool, bool aktif_saja);

// Creates the method or overwrites the one of that id (active again, its system flag
// kept); the success message. The id, name and account code are trimmed, the category
// lower-cased, a fee below 0 is 0. Refused: a blank id or name, a category other than
// tunai, non_tunai and tempo, an account that does not exist or is retired (read with a
// shared lock, so it stays until the method is written).
Hasil<std::string> simpan_metode_pembayaran(const db::Pool& pool, const model::SimpanMetodeBayarRequest& req);

// Deactivates the method of the trimmed id; an unknown id is no refusal, a built-in
// method is.
Hasil<void> nonaktifkan_metode_pembayaran(const db::Pool& pool, std::string_view id_metode);

}  // namespace zenvaro::service

// Cashiers' deposits to the main cash: the ones awaiting verification, and the
// verification that receives one.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/setoran_kasir.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service {

Hasil<std::vector<model::SetoranKasirPendingRow>> daftar_setoran_kasir_pending(const db::Pool& pool);

// Marks the closed session's deposit received and records its movement
// "SETOR-SHIFT-{id}" from the drawer's mapped account to the target (111020 unless
// named) with its entry, in one transaction that holds the session's lock from its
// first read. The amount is taken to the cent and otherwise as given. Refused: no such
// session, a deposit received before, a session still open, a target that is not an
// active account.
Hasil<void> verifikasi_setoran_kasir(const db::Pool& pool, std::int64_t id_sesi,
                                     const model::VerifikasiSetoranKasirRequest& req, std::string_view id_pengguna);

}  // namespace zenvaro::service

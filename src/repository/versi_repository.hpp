// Rows that an operation relies on without changing them: a sale's or return's cashier
// session, the unit of a line and its factor, an account that a new row or a posting
// names. The operation reads such a row locked for update and raises its version by
// one, so that it writes the row it protects. On one server the lock alone holds back a
// writer of the row (a close of the session, a change or removal of the unit or the
// account); on a Galera cluster a lock holds only on its own node, but two transactions
// that write one row cannot both pass certification, so the later one is refused with
// a deadlock (1213) and runs again.
#pragma once

#include <cstdint>
#include <string_view>

#include "db/database.hpp"

namespace zenvaro::repository {

db::Result<void> naikkan_versi_sesi(db::Transaction& tx, std::int64_t id_sesi);
db::Result<void> naikkan_versi_satuan(db::Transaction& tx, std::int32_t id_satuan);
db::Result<void> naikkan_versi_akun(db::Transaction& tx, std::string_view kode_akun);

}  // namespace zenvaro::repository

// SQL of the login: the active-user look-up and the login history.
#pragma once

#include <optional>
#include <string_view>

#include "db/database.hpp"
#include "model/pengguna.hpp"

namespace zenvaro::repository {

// The active user of that name (bound exactly as given), if any.
db::Result<std::optional<model::PenggunaRow>> cari_pengguna_aktif(db::Executor sql, std::string_view nama_pengguna);

db::Result<void> catat_riwayat_login(db::Executor sql, std::string_view id_pengguna, std::string_view alamat_ip);

}  // namespace zenvaro::repository

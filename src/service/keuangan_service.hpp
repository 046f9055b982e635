// Finance rules: the pharmacy profile.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "db/database.hpp"
#include "model/profil_apotek.hpp"

namespace zenvaro::service {

db::Result<std::optional<model::ProfilApotekRow>> muat_profil_apotek(const db::Pool& pool);

// Checks the name and the rate, normalises the settings and writes the row. The error
// is a rule message or the database's text.
std::expected<void, std::string> perbarui_profil_apotek(const db::Pool& pool, model::PembaruanProfilApotek p);

}  // namespace zenvaro::service

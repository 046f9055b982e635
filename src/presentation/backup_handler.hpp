// Database backup and restore routes (owner only).
#pragma once

#include <string>

#include "db/database.hpp"
#include "http/extract.hpp"
#include "model/backup.hpp"
#include "presentation/sesi.hpp"

namespace zenvaro::presentation {

// GET /api/pengaturan/database/backups
http::Response daftar_backup_handler(Sesi<model::peran::kHanyaPemilik>);
// POST /api/pengaturan/database/backup (no body is read)
http::Response buat_backup_handler(db::Pool pool, Sesi<model::peran::kHanyaPemilik>);
// GET /api/pengaturan/database/download/:filename
http::Response download_backup_handler(http::Path<std::string> filename, Sesi<model::peran::kHanyaPemilik>);
// DELETE /api/pengaturan/database/backup/:filename
http::Response hapus_backup_handler(http::Path<std::string> filename, Sesi<model::peran::kHanyaPemilik>);
// POST /api/pengaturan/database/restore
http::Response restore_arsip_handler(db::Pool pool, http::Json<model::RestoreArsipRequest> body,
                                     Sesi<model::peran::kHanyaPemilik>);
// POST /api/pengaturan/database/restore-upload (multipart/form-data, part "backup" or "file")
http::Response restore_upload_handler(db::Pool pool, http::Multipart form, Sesi<model::peran::kHanyaPemilik>);

}  // namespace zenvaro::presentation

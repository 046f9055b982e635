// Drug master import routes: the preview and the execution.
#pragma once

#include "db/database.hpp"
#include "http/extract.hpp"
#include "model/impor_obat.hpp"
#include "presentation/sesi.hpp"

namespace zenvaro::presentation {

// POST /api/inventori/import/preview (admin, pharmacist, assistant, owner)
http::Response preview_import_handler(db::Pool pool, http::Json<model::PreviewImportRequest> body,
                                      Sesi<model::peran::kImport>);
// POST /api/inventori/import/eksekusi (admin, pharmacist, assistant, owner)
http::Response eksekusi_import_handler(db::Pool pool, http::Json<model::EksekusiImportRequest> body,
                                       Sesi<model::peran::kImport>);

}  // namespace zenvaro::presentation

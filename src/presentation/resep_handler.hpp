// Route of the prescription image upload.
#pragma once

#include "http/extract.hpp"
#include "model/resep.hpp"
#include "presentation/sesi.hpp"

namespace zenvaro::presentation {

// POST /api/pos/upload-resep (any logged-in role)
http::Response upload_resep_handler(http::Json<model::UploadResepRequest> body, Sesi<> sesi);

}  // namespace zenvaro::presentation

/*
 * Hands the encoded prescription image and its format to the service and, once a file name comes
 * back, answers with that name under the upload path; any failure becomes a 400.
 */
#include "presentation/resep_handler.hpp"

#include "presentation/jawaban.hpp"
#include "service/resep_service.hpp"

namespace zenvaro::presentation {

http::Response upload_resep_handler(http::Json<model::UploadResepRequest> body, Sesi<>) {
  auto nama = service::simpan_foto_resep(body.value.image_base64, body.value.format);
  if (!nama) return gagal(nama.error(), PetaStatus::semua(http::Status::bad_request, "Gagal mengunggah foto resep: "));
  return http::json(http::Status::ok,
                    model::UploadResepResponse{"Foto resep berhasil diunggah", true, "/uploads/resep/" + *nama});
}

}  // namespace zenvaro::presentation

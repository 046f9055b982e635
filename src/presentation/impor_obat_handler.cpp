/*
 * Answers the preview and the execution of a drug import. Nothing is kept here between the two
 * calls, so the execution works on the items of its own request body.
 */
#include "presentation/impor_obat_handler.hpp"

#include <fmt/format.h>

#include "presentation/jawaban.hpp"
#include "service/impor_obat_service.hpp"

namespace zenvaro::presentation {

using http::Status;

http::Response preview_import_handler(db::Pool pool, http::Json<model::PreviewImportRequest> body,
                                      Sesi<model::peran::kImport>) {
  auto r = service::preview_import_obat(pool, std::move(body.value.items));
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request, "Gagal melakukan validasi data impor: "));
  return berhasil_data(*r);
}

http::Response eksekusi_import_handler(db::Pool pool, http::Json<model::EksekusiImportRequest> body,
                                       Sesi<model::peran::kImport>) {
  auto r = service::eksekusi_import_obat(pool, body.value.items);
  if (!r)
    return gagal(r.error(), PetaStatus::semua(Status::internal_server_error, "Gagal mengeksekusi impor obat: "));
  // Has to be built before `*r` is moved into the answer, since it reads the totals from it. With
  // 120 imported and 5 skipped it reads "Berhasil mengimpor 120 obat (5 dilewati)".
  auto pesan = fmt::format("Berhasil mengimpor {} obat ({} dilewati)", r->total_berhasil, r->total_dilewati);
  return http::json(Status::ok, model::EksekusiImportJawaban{std::move(*r), std::move(pesan)});
}

}  // namespace zenvaro::presentation

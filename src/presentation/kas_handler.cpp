/*
 * Posts cash transfers and operating expenses through the cash service. Both handlers take the
 * same path: the body and the session's `sub` go in, a document number comes out, and it is moved
 * into the answer beside a fixed text.
 */
#include "presentation/kas_handler.hpp"

#include "presentation/jawaban.hpp"
#include "service/kas_service.hpp"

namespace zenvaro::presentation {

using http::Status;

http::Response mutasi_kas_handler(db::Pool pool, http::Json<model::MutasiKasRequest> body,
                                  Sesi<model::peran::kHanyaPemilik> sesi) {
  auto r = service::mutasi_kas(pool, body.value, sesi->sub);
  // Database and internal failures answer 400 too, with the service's text and no prefix, so the
  // status alone doesn't tell a client whether its input was at fault.
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request));
  return http::json(Status::ok, model::MutasiKasResponse{
                                    .nomor_mutasi = std::move(*r),
                                    .pesan = "Mutasi kas/bank berhasil diposting ke jurnal akuntansi"});
}

http::Response beban_operasional_handler(db::Pool pool, http::Json<model::BebanOperasionalRequest> body,
                                         Sesi<model::peran::kHanyaPemilik> sesi) {
  auto r = service::catat_beban_operasional(pool, body.value, sesi->sub);
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request));
  return http::json(Status::ok, model::BebanOperasionalResponse{.nomor_bukti = std::move(*r),
                                                                .pesan = "Beban operasional berhasil dicatat"});
}

}  // namespace zenvaro::presentation

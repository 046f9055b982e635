/*
 * Lists receivables and records payments against them, both behind the owner-only session type, so
 * the services are reached only with an owner's token.
 */
#include "presentation/piutang_handler.hpp"

#include "presentation/jawaban.hpp"
#include "service/piutang_service.hpp"

namespace zenvaro::presentation {

using http::Status;

http::Response daftar_piutang_handler(db::Pool pool, Sesi<model::peran::kHanyaPemilik>) {
  auto rows = service::daftar_piutang(pool);
  // Every failure of the list is answered as 500, while a failed payment below is answered as 400.
  if (!rows) return gagal(rows.error(), PetaStatus::semua(Status::internal_server_error, "Gagal memuat daftar piutang: "));
  return berhasil_data(*rows);
}

http::Response bayar_piutang_handler(db::Pool pool, http::Json<model::BayarPiutangRequest> body,
                                     Sesi<model::peran::kHanyaPemilik> sesi) {
  auto r = service::bayar_piutang(pool, body.value, sesi->sub);
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request, "Gagal mencatat pembayaran piutang: "));
  // The payment number is moved out of the result, which is not used afterwards.
  return http::json(Status::ok, model::BayarPiutangResponse{.nomor_bayar = std::move(*r),
                                                            .pesan = "Pembayaran piutang berhasil dicatat"});
}

}  // namespace zenvaro::presentation

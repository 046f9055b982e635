/*
 * Passes a sales return to the service together with the user id from the token, then answers with
 * the return number moved out of the result, or with 400 on any failure.
 */
#include "presentation/retur_handler.hpp"

#include "presentation/jawaban.hpp"
#include "service/retur_service.hpp"

namespace zenvaro::presentation {

http::Response retur_penjualan_handler(db::Pool pool, http::Json<model::ReturPenjualanRequest> body, Sesi<> sesi) {
  auto r = service::simpan_retur_penjualan(pool, body.value, sesi->sub);
  if (!r) return gagal(r.error(), PetaStatus::semua(http::Status::bad_request, "Gagal memproses retur: "));
  return http::json(http::Status::ok,
                    model::ReturPenjualanResponse{true, "Retur penjualan berhasil diproses", std::move(*r)});
}

}  // namespace zenvaro::presentation

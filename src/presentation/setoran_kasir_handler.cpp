/*
 * Lists the cashier deposits awaiting verification and records their verification, both limited to
 * the roles named in the session type.
 */
#include "presentation/setoran_kasir_handler.hpp"

#include "presentation/jawaban.hpp"
#include "service/setoran_kasir_service.hpp"

namespace zenvaro::presentation {

using http::Status;

http::Response daftar_setoran_kasir_pending_handler(db::Pool pool, Sesi<model::peran::kPemilikAdminKeuangan>) {
  auto rows = service::daftar_setoran_kasir_pending(pool);
  // A failure of the list is a 500, since the request carries no input of its own to blame.
  if (!rows)
    return gagal(rows.error(),
                 PetaStatus::semua(Status::internal_server_error, "Gagal memuat daftar setoran kasir pending: "));
  return berhasil_data(*rows);
}

http::Response verifikasi_setoran_kasir_handler(db::Pool pool, http::Path<std::int64_t> id,
                                                http::Json<model::VerifikasiSetoranKasirRequest> body,
                                                Sesi<model::peran::kPemilikAdminKeuangan> sesi) {
  // The deposit is named by the path, the decision by the body and the verifier by the token, so
  // the body cannot choose who verified it.
  auto r = service::verifikasi_setoran_kasir(pool, id.value, body.value, sesi->sub);
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request));
  return http::berhasil("Setoran kasir berhasil diverifikasi dan mutasi kas berhasil diposting");
}

}  // namespace zenvaro::presentation

/*
 * Lists, saves and deactivates payment methods through their service. The list answers 500 for
 * every failure behind a prefix, while the two writes answer 400 with the service's text alone.
 */
#include "presentation/metode_pembayaran_handler.hpp"

#include "presentation/jawaban.hpp"
#include "service/metode_pembayaran_service.hpp"

namespace zenvaro::presentation {

using http::Status;

http::Response daftar_metode_pembayaran_handler(db::Pool pool, http::Query<model::AktifSajaQuery> query) {
  // A missing flag counts as false, so the plain list isn't limited to active methods; a client
  // has to ask for that.
  auto rows = service::daftar_metode_pembayaran(pool, query.value.aktif_saja.value_or(false));
  if (!rows) return gagal(rows.error(), PetaStatus::semua(Status::internal_server_error, "Gagal memuat metode pembayaran: "));
  return berhasil_data(*rows);
}

http::Response simpan_metode_bayar_handler(db::Pool pool, http::Json<model::SimpanMetodeBayarRequest> body,
                                           Sesi<model::peran::kHanyaPemilik>) {
  auto r = service::simpan_metode_pembayaran(pool, body.value);
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request));
  // The service supplies the success text, so one route can report different outcomes.
  return http::berhasil(*r);
}

http::Response hapus_metode_pembayaran_handler(db::Pool pool, http::Path<std::string> id,
                                               Sesi<model::peran::kHanyaPemilik>) {
  // Removal calls the service's deactivation, and the answer says so too.
  auto r = service::nonaktifkan_metode_pembayaran(pool, id.value);
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request));
  return http::berhasil("Metode pembayaran berhasil dinonaktifkan");
}

}  // namespace zenvaro::presentation

/*
 * Turns the payables routes into one service call each and maps the outcome to an HTTP answer. The
 * two lists go out in the data envelope, while a payment answers with its new number and a
 * message. A failure returns before the result is dereferenced, so the code after the check can
 * rely on a value.
 */
#include "presentation/hutang_handler.hpp"

#include "model/hutang.hpp"
#include "presentation/jawaban.hpp"
#include "service/hutang_service.hpp"

namespace zenvaro::presentation {

using http::Status;

http::Response daftar_hutang_handler(db::Pool pool, Sesi<model::peran::kPemilikApotekerGudang>) {
  auto r = service::daftar_hutang(pool);
  if (!r) return gagal(r.error(), {.awalan = "Gagal memuat hutang PBF: "});
  return berhasil_data(*r);
}

http::Response daftar_riwayat_bayar_hutang_handler(db::Pool pool, http::Path<std::string> nomor_penerimaan,
                                                   Sesi<model::peran::kPemilikApotekerGudang>) {
  auto r = service::daftar_riwayat_bayar_hutang(pool, nomor_penerimaan.value);
  if (!r) return gagal(r.error(), {.awalan = "Gagal memuat riwayat pembayaran hutang: "});
  return berhasil_data(*r);
}

http::Response bayar_hutang_handler(db::Pool pool, http::Json<model::BayarHutangRequest> body,
                                    Sesi<model::peran::kPemilikApoteker> sesi) {
  auto r = service::bayar_hutang(pool, sesi->sub, body.value);
  // One status for every kind of failure, so a not-found or database failure also answers 400
  // here, where the two lists give 404 and 500.
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request));
  return http::json(Status::ok, model::BayarHutangResponse{
                                    .nomor_bayar = std::move(*r),
                                    .pesan = "Pembayaran hutang distributor berhasil dicatat dan jurnal akuntansi "
                                             "telah terposting"});
}

}  // namespace zenvaro::presentation

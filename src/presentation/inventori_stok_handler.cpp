/*
 * Connects the stock routes to the stock service. Changes to stock or batch status pass the
 * session's `sub` along with the request and answer 400 for every kind of failure. The lists and
 * the stock card take no user into the service call and keep the default map, where a database
 * failure is 500 behind a text naming the list. The batch detail alone has a third outcome, a
 * successful look-up that found nothing.
 */
#include "presentation/inventori_stok_handler.hpp"

#include <fmt/format.h>

#include "presentation/jawaban.hpp"
#include "service/inventori_stok_service.hpp"

namespace zenvaro::presentation {

using http::Status;

http::Response simpan_stok_opname_handler(db::Pool pool, http::Json<model::StokOpnameRequest> body,
                                          Sesi<model::peran::kPemilikApotekerGudang> sesi) {
  auto nomor = service::simpan_stok_opname(pool, body.value, sesi->sub);
  // No prefix is given, so the service's own text reaches the client unchanged whatever the kind
  // of failure.
  if (!nomor) return gagal(nomor.error(), PetaStatus::semua(Status::bad_request));
  return http::json(Status::ok,
                    model::OpnameResponse{
                        std::move(*nomor),
                        "Stok opname fisik berhasil diposting, persediaan terupdate, dan selisih telah masuk jurnal"});
}

http::Response update_status_batch_detail_handler(db::Pool pool, http::Path<std::int32_t> id_batch,
                                                  http::Json<model::UpdateBatchStatusDetailRequest> body,
                                                  Sesi<model::peran::kPemilikApoteker> sesi) {
  auto r = service::ubah_status_batch_detail(pool, id_batch.value, body.value, sesi->sub);
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request));
  // Repeats the requested status from the body, not a value read back from the service, so it is
  // true only after the failure check above.
  return http::berhasil(
      fmt::format("Status batch {} berhasil diubah menjadi '{}'", id_batch.value, body.value.status_baru));
}

http::Response update_status_batch_handler(db::Pool pool, http::Json<model::UpdateBatchStatusRequest> body,
                                           Sesi<> sesi) {
  // The batch is identified inside the body here, not by a path parameter as in the detail route,
  // so the answer names the new status alone.
  auto r = service::ubah_status_batch(pool, body.value, sesi->sub);
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request));
  return http::berhasil(fmt::format("Status batch berhasil diubah menjadi '{}'", body.value.status_baru));
}

http::Response daftar_kartu_stok_handler(db::Pool pool, http::Path<std::string> id_obat) {
  auto rows = service::ambil_kartu_stok(pool, id_obat.value);
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal memuat kartu stok: "});
  return berhasil_data(*rows);
}

http::Response daftar_stok_menipis_handler(db::Pool pool) {
  auto rows = service::daftar_stok_menipis(pool);
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal memuat alert stok: "});
  return berhasil_data(*rows);
}

http::Response daftar_batch_expired_handler(db::Pool pool, http::Query<model::HariQuery> query) {
  // The 90 applies only when `hari` is absent. A given value, 0 included, goes to the service as
  // it is: `?hari=30` asks for 30 days.
  auto rows = service::daftar_batch_expired(pool, query.value.hari.value_or(90));
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal memuat data batch expired: "});
  return berhasil_data(*rows);
}

http::Response daftar_batch_karantina_handler(db::Pool pool, Sesi<model::peran::kPemilikApotekerGudang>) {
  auto rows = service::daftar_batch_karantina(pool);
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal memuat data batch karantina: "});
  return berhasil_data(*rows);
}

http::Response ambil_batch_detail_handler(db::Pool pool, http::Path2<std::string, std::int32_t> path) {
  auto batch = service::ambil_batch_detail(pool, path.first, path.second);
  if (!batch) return gagal(batch.error(), {.awalan = "Gagal mengambil batch obat: "});
  // Two layers are unpacked in order: the outer result says whether the look-up worked, the inner
  // one whether a batch was found. The inner check must come second, because reading `*batch`
  // needs a successful result, and before `**batch`, which needs a found row.
  if (!*batch) return http::gagal(Status::not_found, "Batch obat tidak ditemukan");
  return berhasil_data(**batch);
}

}  // namespace zenvaro::presentation

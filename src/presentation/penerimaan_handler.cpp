/*
 * Turns goods-receipt requests into calls to the receipt service and maps each outcome to a JSON
 * answer, with the role gate already passed before either handler body runs.
 */
#include "presentation/penerimaan_handler.hpp"

#include "presentation/jawaban.hpp"
#include "service/penerimaan_service.hpp"

namespace zenvaro::presentation {

using http::Status;

http::Response simpan_penerimaan_handler(db::Pool pool, http::Json<model::SimpanPenerimaanRequest> body,
                                         Sesi<model::peran::kPemilikApotekerGudang> sesi) {
  // The user recorded for the receipt comes from the session's claims, not from the request body.
  auto r = service::proses_penerimaan(pool, body.value, sesi->sub);
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request));
  return http::json(Status::ok, model::SimpanPenerimaanResponse{
                                    .nomor_penerimaan = std::move(*r),
                                    .pesan = "Faktur barang masuk PBF berhasil disimpan, stok batch terupdate, dan "
                                             "jurnal akuntansi telah diposting"});
}

// The unnamed session parameter is never read, but its type makes the extractor check the token
// and role.
http::Response daftar_penerimaan_handler(db::Pool pool, Sesi<model::peran::kPemilikApotekerGudang>) {
  auto r = service::daftar_penerimaan(pool);
  if (!r) return gagal(r.error(), {.awalan = "Gagal memuat riwayat penerimaan: "});
  return berhasil_data(*r);
}

}  // namespace zenvaro::presentation

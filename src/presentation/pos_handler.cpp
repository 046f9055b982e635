/*
 * Answers the requests of the till: sale, catalogue, receipt, prescription image, cashier shifts,
 * returns and history. Each handler calls one service function, turns a failure into an error
 * answer with a status or prefix chosen at that spot, and otherwise wraps the value. Handlers that
 * write records pass on the user id from the token's claims, and those that only need a login
 * leave the session parameter unnamed. The small response structs are private to this code and are
 * filled by position, so their member order matters.
 */
#include "presentation/pos_handler.hpp"

#include "model/obat.hpp"
#include "presentation/jawaban.hpp"
#include "service/inventori_service.hpp"

namespace zenvaro::presentation {

using http::Status;

http::Response simpan_penjualan_handler(db::Pool pool, http::Json<service::SimpanPenjualanRequest> body, Sesi<> sesi) {
  auto r = service::simpan_penjualan(pool, std::move(body.value), sesi->sub);
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request, "Gagal memproses transaksi: "));
  return http::json(http::Status::ok, *r);
}

namespace {

// The handler below fills this by position as text, flag, url; moving a member means changing that
// initialiser and the describe list too.
struct UploadResepResponse {
  std::string pesan;
  bool success = true;
  std::string url;
};
ZV_DESCRIBE_STRUCT(UploadResepResponse, pesan, success, url)

}  // namespace

http::Response katalog_pos_handler(db::Pool pool, http::Query<KatalogQuery> query) {
  const auto& q = query.value;
  std::optional<std::string_view> cari;
  // Only a view is taken, so the query parameter must stay alive until the service returns, which
  // it does here.
  if (q.q) cari = *q.q;
  // The trailing 1 restricts the catalogue to active drugs; the client has no parameter to change
  // it.
  auto list = service::daftar_obat(pool, cari, q.kategori_id, q.indikasi_id, std::int8_t{1});
  if (!list) return gagal(list.error(), {.awalan = "Gagal memuat katalog: "});
  return berhasil_data(*list);
}

http::Response ambil_nota_handler(db::Pool pool, http::Path<std::string> nomor_nota, Sesi<>) {
  auto nota = service::ambil_nota_penjualan(pool, nomor_nota.value);
  if (!nota) return gagal(nota.error(), {.awalan = "Gagal memuat nota: "});
  return berhasil_data(*nota);
}

http::Response upload_resep_handler(http::Json<service::UploadResepRequest> body, Sesi<>) {
  // No pool is passed: the image text and its format go to the service, which gives back a file
  // name on success.
  auto nama = service::simpan_foto_resep(body.value.image_base64, body.value.format);
  if (!nama) return gagal(nama.error(), {.awalan_semua = "Gagal mengunggah foto resep: "});
  // The name is appended to a fixed path, so a returned "a.jpg" gives the url
  // "/uploads/resep/a.jpg".
  return http::json(Status::ok,
                    UploadResepResponse{"Foto resep berhasil diunggah", true, "/uploads/resep/" + *nama});
}

// Cashier shifts.

namespace {

// Filled by position as id, text, flag, an order that differs from the other response structs
// here.
struct BukaShiftResponse {
  std::int64_t id_sesi = 0;
  std::string pesan;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(BukaShiftResponse, id_sesi, pesan, success)

struct TutupShiftResponse {
  std::string pesan;
  bool success = true;
  model::ZReportResponse z_report;
};
ZV_DESCRIBE_STRUCT(TutupShiftResponse, pesan, success, z_report)


}  // namespace

http::Response buka_shift_handler(db::Pool pool, http::Json<service::BukaShiftRequest> body, Sesi<> sesi) {
  const auto& req = body.value;
  // Only a missing terminal falls back to the default one; an empty string sent by the client
  // counts as given and is passed on.
  const std::string terminal = req.id_terminal.value_or(std::string(service::kTerminalKasirBawaan));
  auto id_sesi = service::buka_shift(pool, sesi->sub, terminal, req.saldo_awal, req.catatan_operan);
  if (!id_sesi) return gagal(id_sesi.error(), PetaStatus::semua(Status::bad_request));
  return http::json(http::Status::ok, BukaShiftResponse{*id_sesi, "Shift kasir berhasil dibuka", true});
}

http::Response shift_aktif_handler(db::Pool pool, Sesi<>) {
  auto r = service::ambil_shift_aktif(pool);
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::internal_server_error));
  // The result holds one of several types, and the generic lambda is compiled for each of them. A
  // new alternative must therefore also be accepted by berhasil_data.
  return std::visit([](const auto& data) { return berhasil_data(data); }, *r);
}

http::Response tutup_shift_handler(db::Pool pool, http::Json<service::TutupShiftRequest> body, Sesi<> sesi) {
  // The shift to close is looked up by the service from the user and the body; the finished report
  // is then moved into the answer.
  auto laporan = service::tutup_shift(pool, sesi->sub, body.value);
  if (!laporan) return gagal(laporan.error(), PetaStatus::semua(Status::bad_request));
  return http::json(http::Status::ok,
                    TutupShiftResponse{"Shift kasir berhasil ditutup", true, std::move(*laporan)});
}

http::Response z_report_handler(db::Pool pool, http::Path<std::int64_t> id, Sesi<>) {
  auto laporan = service::ambil_z_report(pool, id.value);
  // Every failure to get the report is answered as 404, whatever its cause.
  if (!laporan) return gagal(laporan.error(), PetaStatus::semua(Status::not_found));
  return berhasil_data(*laporan);
}

// Sales returns, history and dashboard.

namespace {

// Here the flag comes first, unlike in the structs above, and the initialiser below follows that
// order.
struct ReturPenjualanResponse {
  bool success = true;
  std::string pesan;
  std::string nomor_retur;
};
ZV_DESCRIBE_STRUCT(ReturPenjualanResponse, success, pesan, nomor_retur)

}  // namespace

http::Response retur_penjualan_handler(db::Pool pool, http::Json<service::ReturPenjualanRequest> body, Sesi<> sesi) {
  auto r = service::simpan_retur_penjualan(pool, body.value, sesi->sub);
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request, "Gagal memproses retur: "));
  return http::json(Status::ok,
                    ReturPenjualanResponse{true, "Retur penjualan berhasil diproses", std::move(*r)});
}

http::Response riwayat_penjualan_handler(db::Pool pool, http::Query<model::HalamanQuery> query, Sesi<>) {
  // Defaults apply to each value on its own: a request with only offset 50 asks for 50 rows
  // starting at 50, and one with neither asks for the first 50.
  auto rows = service::daftar_riwayat_penjualan(pool, query.value.limit.value_or(50), query.value.offset.value_or(0));
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal memuat riwayat: "});
  return berhasil_data(*rows);
}

http::Response daftar_retur_handler(db::Pool pool, Sesi<>) {
  // The row limit is fixed, so this list has no paging parameters.
  auto rows = service::daftar_retur_penjualan(pool, 100);
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal memuat daftar retur: "});
  return berhasil_data(*rows);
}

}  // namespace zenvaro::presentation

/*
 * Covers a cashier shift from opening through the active view to closing and its report. Opening
 * and closing act for the user in the token, while reading the active shift or a report requires
 * just a valid login.
 */
#include "presentation/shift_handler.hpp"

#include <string>
#include <variant>

#include "presentation/jawaban.hpp"
#include "service/shift_service.hpp"

namespace zenvaro::presentation {

using http::Status;

http::Response buka_shift_handler(db::Pool pool, http::Json<model::BukaShiftRequest> body, Sesi<> sesi) {
  const auto& req = body.value;
  // The default terminal replaces only an absent value, not an empty one.
  const std::string terminal = req.id_terminal.value_or(std::string(model::kTerminalKasirBawaan));
  auto id_sesi = service::buka_shift(pool, sesi->sub, terminal, req.saldo_awal, req.catatan_operan);
  if (!id_sesi) return gagal(id_sesi.error(), PetaStatus::semua(Status::bad_request));
  return http::json(Status::ok, model::BukaShiftResponse{*id_sesi, "Shift kasir berhasil dibuka", true});
}

http::Response shift_aktif_handler(db::Pool pool, Sesi<>) {
  auto r = service::ambil_shift_aktif(pool);
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::internal_server_error));
  // The service returns a variant, and the lambda is compiled for each alternative, so all of them
  // must suit berhasil_data.
  return std::visit([](const auto& data) { return berhasil_data(data); }, *r);
}

http::Response tutup_shift_handler(db::Pool pool, http::Json<model::TutupShiftRequest> body, Sesi<> sesi) {
  auto laporan = service::tutup_shift(pool, sesi->sub, body.value);
  if (!laporan) return gagal(laporan.error(), PetaStatus::semua(Status::bad_request));
  return http::json(Status::ok, model::TutupShiftResponse{"Shift kasir berhasil ditutup", true, std::move(*laporan)});
}

http::Response z_report_handler(db::Pool pool, http::Path<std::int64_t> id, Sesi<>) {
  auto laporan = service::ambil_z_report(pool, id.value);
  // Any failure here is reported as 404, in contrast to the 400 of opening and closing.
  if (!laporan) return gagal(laporan.error(), PetaStatus::semua(Status::not_found));
  return berhasil_data(*laporan);
}

}  // namespace zenvaro::presentation

/*
 * Answers the profit and loss report and the balance sheet from the report service, each in the
 * data envelope.
 */
#include "presentation/laporan_keuangan_handler.hpp"

#include "presentation/jawaban.hpp"
#include "service/laporan_keuangan_service.hpp"

namespace zenvaro::presentation {

using http::Status;

http::Response laba_rugi_handler(db::Pool pool, http::Query<model::PeriodeQuery> query,
                                 Sesi<model::peran::kHanyaPemilik>) {
  auto r = service::hitung_laba_rugi(pool, query.value);
  // Every failure is a 500 here, a refused period included, and the prefix stands before each of
  // them, not only before database failures.
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::internal_server_error, "Gagal menghitung laba rugi: "));
  return berhasil_data(*r);
}

http::Response neraca_handler(db::Pool pool, Sesi<model::peran::kHanyaPemilik>) {
  auto rows = service::ambil_neraca(pool);
  if (!rows) return gagal(rows.error(), PetaStatus::semua(Status::internal_server_error, "Gagal memuat neraca: "));
  return berhasil_data(*rows);
}

}  // namespace zenvaro::presentation

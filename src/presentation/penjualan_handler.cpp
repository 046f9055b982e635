/*
 * Handles the counter's sale, catalogue and receipt requests by passing them to the sales and
 * inventory services. The catalogue takes no session, so it answers without a login.
 */
#include "presentation/penjualan_handler.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/obat.hpp"
#include "presentation/jawaban.hpp"
#include "service/inventori_service.hpp"
#include "service/penjualan_service.hpp"

namespace zenvaro::presentation {

using http::Status;

http::Response simpan_penjualan_handler(db::Pool pool, http::Json<model::SimpanPenjualanRequest> body, Sesi<> sesi) {
  // The body is moved into the service, so it must not be read after this call.
  auto r = service::simpan_penjualan(pool, std::move(body.value), sesi->sub);
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request, "Gagal memproses transaksi: "));
  return http::json(Status::ok, *r);
}

http::Response katalog_pos_handler(db::Pool pool, http::Query<model::KatalogQuery> query) {
  const auto& q = query.value;
  std::optional<std::string_view> cari;
  // The view borrows the text held by the query parameter, which outlives the call below. An
  // absent q leaves it empty as an optional, whereas q given as "" still counts as present.
  if (q.q) cari = *q.q;
  auto list = service::daftar_obat(pool, cari, q.kategori_id, q.indikasi_id, std::int8_t{1});
  if (!list) return gagal(list.error(), {.awalan = "Gagal memuat katalog: "});
  return berhasil_data(*list);
}

http::Response ambil_nota_handler(db::Pool pool, http::Path<std::string> nomor_nota, Sesi<>) {
  auto nota = service::ambil_nota_penjualan(pool, nomor_nota.value);
  if (!nota) return gagal(nota.error(), {.awalan = "Gagal memuat nota: "});
  return berhasil_data(*nota);
}

}  // namespace zenvaro::presentation

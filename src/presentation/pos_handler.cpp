#include "presentation/pos_handler.hpp"

#include "presentation/jawaban.hpp"

namespace zenvaro::presentation {

http::Response simpan_penjualan_handler(db::Pool pool, http::Json<service::SimpanPenjualanRequest> body, Sesi<> sesi) {
  auto r = service::simpan_penjualan(pool, std::move(body.value), sesi->sub);
  constexpr auto kTolak = http::Status::bad_request;
  if (!r)
    return gagal(r.error(), {.ditolak = kTolak,
                             .tidak_ditemukan = kTolak,
                             .terlarang = kTolak,
                             .database = kTolak,
                             .awalan_semua = "Gagal memproses transaksi: "});
  return http::json(http::Status::ok, json_out::nilai(*r));
}

}  // namespace zenvaro::presentation

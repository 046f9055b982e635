#include "presentation/pos_handler.hpp"

#include "model/obat.hpp"
#include "presentation/jawaban.hpp"
#include "service/inventori_service.hpp"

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

namespace {

using http::Status;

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
  if (q.q) cari = *q.q;
  auto list = service::daftar_obat(pool, cari, q.kategori_id, q.indikasi_id, std::int8_t{1});
  if (!list) return gagal(list.error(), {.awalan = "Gagal memuat katalog: "});
  return http::json(Status::ok, {{"success", true}, {"data", model::tulis_daftar_obat(*list)}});
}

http::Response ambil_nota_handler(db::Pool pool, http::Path<std::string> nomor_nota, Sesi<>) {
  auto nota = service::ambil_nota_penjualan(pool, nomor_nota.value);
  if (!nota) return gagal(nota.error(), {.awalan = "Gagal memuat nota: "});
  return berhasil_data(*nota);
}

http::Response upload_resep_handler(http::Json<service::UploadResepRequest> body, Sesi<>) {
  auto nama = service::simpan_foto_resep(body.value.image_base64, body.value.format);
  if (!nama) return gagal(nama.error(), {.awalan_semua = "Gagal mengunggah foto resep: "});
  return http::json(Status::ok,
                    json_out::nilai(UploadResepResponse{"Foto resep berhasil diunggah", true, "/uploads/resep/" + *nama}));
}

}  // namespace zenvaro::presentation

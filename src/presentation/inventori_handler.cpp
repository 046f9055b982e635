/*
 * Passes drug catalogue requests to the inventory service and words the answers. Reads return
 * data, while the writes return only a success text, so a client that needs the changed drug has
 * to load it again. The routes differ mainly in how a failure maps to a status: reads keep the
 * default map, creation and update turn a database failure into 400, and the two status changes
 * turn a refusal into 500.
 */
#include "presentation/inventori_handler.hpp"

#include <fmt/format.h>

#include "presentation/jawaban.hpp"
#include "service/inventori_service.hpp"

namespace zenvaro::presentation {

using http::Status;
namespace peran = model::peran;

http::Response daftar_obat_handler(db::Pool pool, http::Query<model::ObatListQuery> query) {
  const auto& q = query.value;
  std::optional<std::string_view> cari;
  // `cari` is a view into the string held by `query`, which outlives the service call. Without `q`
  // it stays unset, which the service can tell apart from an empty search text.
  if (q.q) cari = *q.q;
  auto list = service::daftar_obat(pool, cari, q.kategori_id, q.indikasi_id, q.status_aktif);
  if (!list) return gagal(list.error(), {.awalan = "Gagal mengambil data obat: "});
  return berhasil_data(*list);
}

http::Response cari_barcode_handler(db::Pool pool, http::Path<std::string> code) {
  auto id = service::cari_id_obat_dari_barcode(pool, code.value);
  if (!id) return gagal(id.error(), {.awalan = "Gagal mencari barcode: "});
  return http::json(Status::ok, model::BarcodeResponse{std::move(*id)});
}

http::Response tambah_obat_handler(db::Pool pool, http::Json<model::TambahObatRequest> body,
                                   Sesi<peran::kPemilikApotekerGudang>) {
  auto r = service::tambah_obat(pool, body.value);
  // Only the database status is overridden: a refusal is 400 by default as well, but not-found
  // stays 404 and an internal failure 500.
  if (!r) return gagal(r.error(), {.database = Status::bad_request});
  return http::berhasil("Master obat baru berhasil ditambahkan beserta satuan dan tingkatan harganya");
}

http::Response update_obat_handler(db::Pool pool, http::Path<std::string> id_obat,
                                   http::Json<model::UpdateObatRequest> body, Sesi<peran::kPemilikApoteker>) {
  auto r = service::update_obat(pool, id_obat.value, body.value);
  if (!r) return gagal(r.error(), {.database = Status::bad_request});
  // Reads the id again after the service call, so `id_obat.value` must not be moved into that
  // call.
  return http::berhasil(fmt::format("Data master obat {} berhasil diperbarui", id_obat.value));
}

// Deactivation and reactivation answer a refused rule and a database failure with 500.
http::Response nonaktifkan_obat_handler(db::Pool pool, http::Path<std::string> id_obat,
                                        Sesi<peran::kPemilikApoteker>) {
  auto r = service::nonaktifkan_obat(pool, id_obat.value);
  if (!r) return gagal(r.error(), {.ditolak = Status::internal_server_error});
  return http::berhasil(fmt::format("Master obat {} berhasil dinonaktifkan (diarsipkan)", id_obat.value));
}

http::Response aktifkan_obat_handler(db::Pool pool, http::Path<std::string> id_obat, Sesi<peran::kPemilikApoteker>) {
  auto r = service::aktifkan_obat(pool, id_obat.value);
  if (!r) return gagal(r.error(), {.ditolak = Status::internal_server_error});
  return http::berhasil(fmt::format("Master obat {} berhasil diaktifkan kembali", id_obat.value));
}

}  // namespace zenvaro::presentation

/*
 * Lists and extends the drug master's vocabularies: classes, categories, indications and unit
 * names. Each list goes out in the data envelope, and each creation returns what the service
 * produced beside a fixed text, so a client can use the new entry without loading the list again.
 * Unit names can also be updated and deactivated. Failure handling isn't uniform: the first three
 * vocabularies answer 400 for every failed creation, while unit names keep separate statuses.
 */
#include "presentation/kosakata_handler.hpp"

#include "presentation/jawaban.hpp"
#include "service/kosakata_service.hpp"

namespace zenvaro::presentation {

using http::Status;
namespace peran = model::peran;

http::Response daftar_golongan_handler(db::Pool pool) {
  auto rows = service::daftar_golongan_obat(pool);
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal memuat golongan obat: "});
  return berhasil_data(*rows);
}

http::Response tambah_golongan_handler(db::Pool pool, http::Json<model::TambahGolonganRequest> body,
                                       Sesi<peran::kPemilikApotekerGudang>) {
  auto id = service::tambah_golongan_obat(pool, body.value);
  // The prefix stands before every kind of failure, not just a database one. A service text "X"
  // goes out as "Gagal menambah golongan: X", so the service's text should read well after it.
  if (!id) return gagal(id.error(), PetaStatus::semua(Status::bad_request, "Gagal menambah golongan: "));
  return http::json(Status::ok, model::GolonganBaruResponse{*id, "Golongan obat berhasil ditambahkan"});
}

http::Response daftar_kategori_handler(db::Pool pool) {
  auto rows = service::daftar_kategori_obat(pool);
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal memuat kategori obat: "});
  return berhasil_data(*rows);
}

http::Response tambah_kategori_handler(db::Pool pool, http::Json<model::TambahKategoriRequest> body,
                                       Sesi<peran::kPemilikApotekerGudang>) {
  auto id = service::tambah_kategori_obat(pool, body.value);
  if (!id) return gagal(id.error(), PetaStatus::semua(Status::bad_request, "Gagal menambah kategori: "));
  // Returns only the new id; the client already has the values it sent.
  return http::json(Status::ok, model::KategoriBaruResponse{*id, "Kategori obat berhasil ditambahkan"});
}

http::Response daftar_indikasi_handler(db::Pool pool) {
  auto rows = service::daftar_master_indikasi(pool);
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal memuat master indikasi: "});
  return berhasil_data(*rows);
}

http::Response tambah_indikasi_handler(db::Pool pool, http::Json<model::TambahIndikasiRequest> body,
                                       Sesi<peran::kPemilikApotekerGudang>) {
  auto row = service::tambah_master_indikasi(pool, body.value);
  if (!row) return gagal(row.error(), PetaStatus::semua(Status::bad_request, "Gagal menambah master indikasi: "));
  // Unlike the class and category routes, the service hands back the whole stored entry here, and
  // it is moved into the answer.
  return http::json(Status::ok,
                    model::IndikasiBaruResponse{std::move(*row), "Master keluhan / indikasi berhasil ditambahkan"});
}

http::Response daftar_master_satuan_handler(db::Pool pool) {
  auto rows = service::daftar_master_satuan(pool);
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal mengambil master satuan: "});
  return berhasil_data(*rows);
}

http::Response tambah_master_satuan_handler(db::Pool pool, http::Json<model::TambahMasterSatuanRequest> body,
                                            Sesi<peran::kPemilikApotekerGudang>) {
  auto id = service::tambah_master_satuan(pool, body.value);
  // Only a database failure is turned into 400. Not-found keeps 404, forbidden 403 and internal
  // 500, and no prefix is added.
  if (!id) return gagal(id.error(), {.database = Status::bad_request});
  return http::json(Status::ok, model::MasterSatuanBaruResponse{*id, "Master satuan berhasil ditambahkan"});
}

http::Response update_master_satuan_handler(db::Pool pool, http::Path<std::int32_t> id,
                                            http::Json<model::UpdateMasterSatuanRequest> body,
                                            Sesi<peran::kPemilikApotekerGudang>) {
  // The unit is chosen by the path id; the body only supplies the new values.
  auto r = service::update_master_satuan(pool, id.value, body.value);
  if (!r) return gagal(r.error(), {.database = Status::bad_request});
  return http::berhasil("Master satuan berhasil diperbarui");
}

http::Response nonaktifkan_master_satuan_handler(db::Pool pool, http::Path<std::int32_t> id,
                                                 Sesi<peran::kPemilikApoteker>) {
  auto r = service::nonaktifkan_master_satuan(pool, id.value);
  // Runs on the default map: refused 400, not found 404, forbidden 403, database and internal 500.
  // Here a database failure is a 500, where creating or updating a unit answers 400.
  if (!r) return gagal(r.error());
  return http::berhasil("Master satuan berhasil dinonaktifkan");
}

}  // namespace zenvaro::presentation

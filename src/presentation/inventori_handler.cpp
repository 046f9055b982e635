#include "presentation/inventori_handler.hpp"

#include <fmt/format.h>

#include "presentation/jawaban.hpp"

namespace zenvaro::presentation {

namespace {

using http::Status;
namespace peran = model::peran;

struct BarcodeResponse {
  std::string id_obat;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(BarcodeResponse, id_obat, success)

struct GolonganBaruResponse {
  std::int64_t id_golongan = 0;
  std::string pesan;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(GolonganBaruResponse, id_golongan, pesan, success)

struct KategoriBaruResponse {
  std::int64_t id_kategori = 0;
  std::string pesan;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(KategoriBaruResponse, id_kategori, pesan, success)

struct MasterSatuanBaruResponse {
  std::int32_t id_master_satuan = 0;
  std::string pesan;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(MasterSatuanBaruResponse, id_master_satuan, pesan, success)

struct IndikasiBaruResponse {
  repository::MasterIndikasiRow data;
  std::string pesan;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(IndikasiBaruResponse, data, pesan, success)

template <class T>
http::Response jawab(T&& body) {
  return http::json(Status::ok, body);
}

}  // namespace

http::Response daftar_obat_handler(db::Pool pool, http::Query<service::ObatListQuery> query) {
  const auto& q = query.value;
  std::optional<std::string_view> cari;
  if (q.q) cari = *q.q;
  auto list = service::daftar_obat(pool, cari, q.kategori_id, q.indikasi_id, q.status_aktif);
  if (!list) return gagal(list.error(), {.awalan = "Gagal mengambil data obat: "});
  return berhasil_data(*list);
}

http::Response cari_barcode_handler(db::Pool pool, http::Path<std::string> code) {
  auto id = service::cari_id_obat_dari_barcode(pool, code.value);
  if (!id) return gagal(id.error(), {.awalan = "Gagal mencari barcode: "});
  return jawab(BarcodeResponse{std::move(*id)});
}

http::Response daftar_golongan_handler(db::Pool pool) {
  auto rows = service::daftar_golongan_obat(pool);
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal memuat golongan obat: "});
  return berhasil_data(*rows);
}

http::Response tambah_golongan_handler(db::Pool pool, http::Json<service::TambahGolonganRequest> body,
                                       Sesi<peran::kPemilikApotekerGudang>) {
  auto id = service::tambah_golongan_obat(pool, body.value);
  if (!id) return gagal(id.error(), PetaStatus::semua(Status::bad_request, "Gagal menambah golongan: "));
  return jawab(GolonganBaruResponse{*id, "Golongan obat berhasil ditambahkan"});
}

http::Response daftar_kategori_handler(db::Pool pool) {
  auto rows = service::daftar_kategori_obat(pool);
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal memuat kategori obat: "});
  return berhasil_data(*rows);
}

http::Response tambah_kategori_handler(db::Pool pool, http::Json<service::TambahKategoriRequest> body,
                                       Sesi<peran::kPemilikApotekerGudang>) {
  auto id = service::tambah_kategori_obat(pool, body.value);
  if (!id) return gagal(id.error(), PetaStatus::semua(Status::bad_request, "Gagal menambah kategori: "));
  return jawab(KategoriBaruResponse{*id, "Kategori obat berhasil ditambahkan"});
}

http::Response daftar_indikasi_handler(db::Pool pool) {
  auto rows = service::daftar_master_indikasi(pool);
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal memuat master indikasi: "});
  return berhasil_data(*rows);
}

http::Response tambah_indikasi_handler(db::Pool pool, http::Json<service::TambahIndikasiRequest> body,
                                       Sesi<peran::kPemilikApotekerGudang>) {
  auto row = service::tambah_master_indikasi(pool, body.value);
  if (!row) return gagal(row.error(), PetaStatus::semua(Status::bad_request, "Gagal menambah master indikasi: "));
  return jawab(IndikasiBaruResponse{std::move(*row), "Master keluhan / indikasi berhasil ditambahkan"});
}

http::Response daftar_master_satuan_handler(db::Pool pool) {
  auto rows = service::daftar_master_satuan(pool);
  if (!rows) return gagal(rows.error(), {.awalan = "Gagal mengambil master satuan: "});
  return berhasil_data(*rows);
}

http::Response tambah_master_satuan_handler(db::Pool pool, http::Json<service::TambahMasterSatuanRequest> body,
                                            Sesi<peran::kPemilikApotekerGudang>) {
  auto id = service::tambah_master_satuan(pool, body.value);
  if (!id) return gagal(id.error(), {.database = Status::bad_request});
  return jawab(MasterSatuanBaruResponse{*id, "Master satuan berhasil ditambahkan"});
}

http::Response update_master_satuan_handler(db::Pool pool, http::Path<std::int32_t> id,
                                            http::Json<service::UpdateMasterSatuanRequest> body,
                                            Sesi<peran::kPemilikApotekerGudang>) {
  auto r = service::update_master_satuan(pool, id.value, body.value);
  if (!r) return gagal(r.error(), {.database = Status::bad_request});
  return http::berhasil("Master satuan berhasil diperbarui");
}

http::Response nonaktifkan_master_satuan_handler(db::Pool pool, http::Path<std::int32_t> id,
                                                 Sesi<peran::kPemilikApoteker>) {
  auto r = service::nonaktifkan_master_satuan(pool, id.value);
  if (!r) return gagal(r.error());
  return http::berhasil("Master satuan berhasil dinonaktifkan");
}

// Drug creation, update, deactivation and reactivation.

namespace {
using http::Status;
// Deactivation and reactivation answer a refused rule and a database failure with 500.
constexpr PetaStatus kPetaStatusObat{.ditolak = Status::internal_server_error};
}  // namespace

http::Response tambah_obat_handler(db::Pool pool, http::Json<service::TambahObatRequest> body,
                                   Sesi<model::peran::kPemilikApotekerGudang>) {
  auto r = service::tambah_obat(pool, body.value);
  if (!r) return gagal(r.error(), {.database = Status::bad_request});
  return http::berhasil("Master obat baru berhasil ditambahkan beserta satuan dan tingkatan harganya");
}

http::Response update_obat_handler(db::Pool pool, http::Path<std::string> id_obat,
                                   http::Json<service::UpdateObatRequest> body, Sesi<model::peran::kPemilikApoteker>) {
  auto r = service::update_obat(pool, id_obat.value, body.value);
  if (!r) return gagal(r.error(), {.database = Status::bad_request});
  return http::berhasil(fmt::format("Data master obat {} berhasil diperbarui", id_obat.value));
}

http::Response nonaktifkan_obat_handler(db::Pool pool, http::Path<std::string> id_obat,
                                        Sesi<model::peran::kPemilikApoteker>) {
  auto r = service::nonaktifkan_obat(pool, id_obat.value);
  if (!r) return gagal(r.error(), kPetaStatusObat);
  return http::berhasil(fmt::format("Master obat {} berhasil dinonaktifkan (diarsipkan)", id_obat.value));
}

http::Response aktifkan_obat_handler(db::Pool pool, http::Path<std::string> id_obat,
                                     Sesi<model::peran::kPemilikApoteker>) {
  auto r = service::aktifkan_obat(pool, id_obat.value);
  if (!r) return gagal(r.error(), kPetaStatusObat);
  return http::berhasil(fmt::format("Master obat {} berhasil diaktifkan kembali", id_obat.value));
}

}  // namespace zenvaro::presentation

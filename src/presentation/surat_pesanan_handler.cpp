/*
 * Each handler makes one service call and turns its result into a response: gagal maps an error to
 * a status and message, while a success becomes JSON data or a short text. The role list in a
 * handler's Sesi type states who may use the route, and only creation also reads the session's
 * value. Creation, closing and deletion answer failures with 400, whereas the two reads set just a
 * message prefix and leave the other fields of the map at their defaults.
 */
#include "presentation/surat_pesanan_handler.hpp"

#include "presentation/jawaban.hpp"
#include "service/surat_pesanan_service.hpp"

namespace zenvaro::presentation {

using http::Status;

namespace {

// Every failure 400; a database failure behind the closing's prefix.
constexpr PetaStatus kPetaTutup = [] {
  // semua returns a finished map, so the prefix is added inside a lambda; that keeps the constant
  // constexpr.
  auto p = PetaStatus::semua(Status::bad_request);
  p.awalan = "Gagal menutup Surat Pesanan: ";
  return p;
}();

}  // namespace

http::Response buat_sp_handler(db::Pool pool, http::Json<model::BuatSpRequest> body,
                               Sesi<model::peran::kPemilikApoteker> sesi) {
  // The user id comes from the session, not from the request body.
  auto r = service::buat_surat_pesanan(pool, body.value, sesi->sub);
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request));
  // The number is moved out of r, so r must not be read after this.
  return http::json(Status::ok, model::BuatSpResponse{.nomor_sp = std::move(*r),
                                                      .pesan = "Surat Pesanan BPOM berhasil dibuat"});
}

http::Response daftar_sp_handler(db::Pool pool, Sesi<model::peran::kPemilikApotekerGudangKasir>) {
  auto r = service::daftar_surat_pesanan(pool);
  if (!r) return gagal(r.error(), {.awalan = "Gagal memuat riwayat Surat Pesanan: "});
  return berhasil_data(*r);
}

http::Response ambil_sp_handler(db::Pool pool, http::Path<std::string> nomor_sp,
                                Sesi<model::peran::kPemilikApotekerGudangKasir>) {
  auto r = service::ambil_detail_surat_pesanan(pool, nomor_sp.value);
  if (!r) return gagal(r.error(), {.awalan = "Gagal memuat detail Surat Pesanan: "});
  return berhasil_data(*r);
}

http::Response tutup_sp_handler(db::Pool pool, http::Path<std::string> nomor_sp,
                                Sesi<model::peran::kPemilikApoteker>) {
  auto r = service::tutup_surat_pesanan(pool, nomor_sp.value);
  if (!r) return gagal(r.error(), kPetaTutup);
  return http::berhasil("Surat Pesanan berhasil ditutup / diselesaikan");
}

http::Response hapus_sp_handler(db::Pool pool, http::Path<std::string> nomor_sp,
                                Sesi<model::peran::kPemilikApoteker>) {
  auto r = service::hapus_surat_pesanan(pool, nomor_sp.value);
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request));
  return http::berhasil("Surat Pesanan berhasil dihapus secara permanen");
}

}  // namespace zenvaro::presentation

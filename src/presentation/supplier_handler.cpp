/*
 * Lists, adds and updates suppliers through the supplier service. Reading is open to any logged-in
 * role, while both changes name a narrower role list in the session type, so a refused user never
 * reaches the service.
 */
#include "presentation/supplier_handler.hpp"

#include "presentation/jawaban.hpp"
#include "service/supplier_service.hpp"

namespace zenvaro::presentation {

using http::Status;

http::Response daftar_supplier_handler(db::Pool pool, Sesi<>) {
  auto r = service::daftar_supplier(pool);
  if (!r) return gagal(r.error(), {.awalan = "Gagal memuat distributor: "});
  return berhasil_data(*r);
}

http::Response tambah_supplier_handler(db::Pool pool, http::Json<model::TambahSupplierRequest> body,
                                       Sesi<model::peran::kPemilikApotekerGudang>) {
  auto r = service::tambah_supplier(pool, body.value);
  // Any failure to add is answered as 400 with no extra prefix.
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request));
  return http::berhasil("Distributor/PBF baru berhasil ditambahkan");
}

http::Response update_supplier_handler(db::Pool pool, http::Path<std::string> id,
                                       http::Json<model::UpdateSupplierRequest> body,
                                       Sesi<model::peran::kPemilikApotekerGudang>) {
  // The path decides which supplier is changed. The body is moved into the service and must not be
  // read after this line.
  auto r = service::update_supplier(pool, id.value, std::move(body.value));
  if (!r) return gagal(r.error(), PetaStatus::semua(Status::bad_request));
  return http::berhasil("Data distributor/PBF berhasil diperbarui");
}

}  // namespace zenvaro::presentation

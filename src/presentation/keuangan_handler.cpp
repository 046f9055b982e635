#include "presentation/keuangan_handler.hpp"

#include "presentation/jawaban.hpp"
#include "service/keuangan_service.hpp"

namespace zenvaro::presentation {

http::Response ambil_profil_handler(db::Pool pool) {
  auto profil = service::muat_profil_apotek(pool);
  if (!profil) return gagal(profil.error(), {.awalan = "Gagal memuat profil apotek: "});
  return berhasil_data(*profil);
}

}  // namespace zenvaro::presentation

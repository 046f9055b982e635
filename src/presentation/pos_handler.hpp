// Point-of-sale routes: the sale, the catalogue, the receipt and the prescription image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/database.hpp"
#include "http/extract.hpp"
#include "model/halaman.hpp"
#include "presentation/sesi.hpp"
#include "service/penjualan_service.hpp"
#include "util/describe.hpp"

namespace zenvaro::presentation {

// POST /api/pos/penjualan (any logged-in user)
http::Response simpan_penjualan_handler(db::Pool pool, http::Json<service::SimpanPenjualanRequest> body, Sesi<> sesi);

struct KatalogQuery {
  std::optional<std::string> q;
  std::optional<std::int32_t> kategori_id;
  std::optional<std::int32_t> indikasi_id;
};
ZV_DESCRIBE_STRUCT(KatalogQuery, q, kategori_id, indikasi_id)

// GET /api/pos/katalog (open): the active drugs
http::Response katalog_pos_handler(db::Pool pool, http::Query<KatalogQuery> query);
// GET /api/pos/nota/:nomor_nota (any logged-in role)
http::Response ambil_nota_handler(db::Pool pool, http::Path<std::string> nomor_nota, Sesi<> sesi);
// POST /api/pos/upload-resep (any logged-in role)
http::Response upload_resep_handler(http::Json<service::UploadResepRequest> body, Sesi<> sesi);

// Cashier shifts.

// POST /api/pos/shift/buka (any logged-in role)
http::Response buka_shift_handler(db::Pool pool, http::Json<service::BukaShiftRequest> body, Sesi<> sesi);
// GET /api/pos/shift/aktif (any logged-in role): always the default terminal
http::Response shift_aktif_handler(db::Pool pool, Sesi<> sesi);
// POST /api/pos/shift/tutup (any logged-in role)
http::Response tutup_shift_handler(db::Pool pool, http::Json<service::TutupShiftRequest> body, Sesi<> sesi);
// GET /api/pos/shift/:id/z-report (any logged-in role)
http::Response z_report_handler(db::Pool pool, http::Path<std::int64_t> id, Sesi<> sesi);

// Sales returns, history and dashboard.

// POST /api/pos/retur (any logged-in role)
http::Response retur_penjualan_handler(db::Pool pool, http::Json<service::ReturPenjualanRequest> body, Sesi<> sesi);
// GET /api/pos/riwayat (any logged-in role)
http::Response riwayat_penjualan_handler(db::Pool pool, http::Query<model::HalamanQuery> query, Sesi<> sesi);
// GET /api/pos/retur/daftar (any logged-in role): the 100 newest returns
http::Response daftar_retur_handler(db::Pool pool, Sesi<> sesi);

}  // namespace zenvaro::presentation

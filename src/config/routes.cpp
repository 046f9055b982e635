/*
 * Ties the URL paths and methods of the server to their handler functions. Blocks register one
 * area after another: make_handler wraps a handler, and its optional second argument says how it
 * runs, while a handler without one gets the default of make_handler. Password work goes to the
 * hashing lane; prescription uploads, imports and backups go to the blocking lane. The finished
 * router is returned by value and jalankan_server moves it into the server, so a new route has to
 * be added here, before that hand-over.
 */
#include "config/routes.hpp"

#include "http/extract.hpp"
#include "presentation/auth_handler.hpp"
#include "presentation/backup_handler.hpp"
#include "presentation/hutang_handler.hpp"
#include "presentation/impor_obat_handler.hpp"
#include "presentation/inventori_handler.hpp"
#include "presentation/inventori_stok_handler.hpp"
#include "presentation/kas_handler.hpp"
#include "presentation/keuangan_handler.hpp"
#include "presentation/kosakata_handler.hpp"
#include "presentation/laporan_keuangan_handler.hpp"
#include "presentation/metode_pembayaran_handler.hpp"
#include "presentation/penerimaan_handler.hpp"
#include "presentation/pengaturan_handler.hpp"
#include "presentation/penjualan_handler.hpp"
#include "presentation/piutang_handler.hpp"
#include "presentation/resep_handler.hpp"
#include "presentation/retur_handler.hpp"
#include "presentation/riwayat_handler.hpp"
#include "presentation/setoran_kasir_handler.hpp"
#include "presentation/shift_handler.hpp"
#include "presentation/supplier_handler.hpp"
#include "presentation/surat_pesanan_handler.hpp"

namespace zenvaro::config {

// Answers 200 as long as the server can dispatch a request. The database is not asked, so a probe
// on this route learns nothing about whether MySQL can be reached.
http::Response health_handler() { return http::text(http::Status::ok, "Deveva Lumora Backend OK"); }

// Takes no pool and no settings: the table holds only patterns and handlers, and the shared state
// reaches the handlers through the AppState given to the server. It can therefore be built without
// a database.
http::Router bangun_rute() {
  using http::make_handler;
  using http::Lane;
  http::Router r;

  // Users, access control and pharmacy settings. Routes that hash or check a password
  // run on the hashing lane.
  {
    using namespace presentation;
    r.route("/api/auth/login").post(make_handler(&login_handler, Lane::Hash));
    r.route("/api/auth/verify").post(make_handler(&verifikasi_token_handler));
    r.route("/api/auth/supervisor-authorize").post(make_handler(&otorisasi_supervisor_handler, Lane::Hash));
    // Reading and updating use different prefixes: the GET is under /api/keuangan, the PUT under
    // /api/pengaturan. A client cannot send both methods to one URL, since this table binds one
    // method to each path.
    r.route("/api/keuangan/profil").get(make_handler(&ambil_profil_handler));
    r.route("/api/pengaturan/profil").put(make_handler(&update_profil_handler));
    // The lane belongs to the method, not to the path: here GET runs on the default lane and POST
    // on the hashing lane. A method added to this chain needs its own choice.
    r.route("/api/pengaturan/pengguna")
        .get(make_handler(&daftar_pengguna_handler))
        .post(make_handler(&tambah_pengguna_handler, Lane::Hash));
    r.route("/api/pengaturan/pengguna/ubah-kata-sandi").post(make_handler(&ubah_kata_sandi_handler, Lane::Hash));
    r.route("/api/pengaturan/hak-akses")
        .get(make_handler(&daftar_hak_akses_handler))
        .put(make_handler(&update_hak_akses_handler));
  }

  // The sale: recording it, the counter's catalogue, the receipt.
  {
    using namespace presentation;
    r.route("/api/pos/penjualan").post(make_handler(&simpan_penjualan_handler));
    r.route("/api/pos/katalog").get(make_handler(&katalog_pos_handler));
    // A segment that starts with a colon is a parameter: a request for /api/pos/nota/123 matches
    // with nomor_nota standing for 123. Check how the handler looks the value up before renaming
    // it here.
    r.route("/api/pos/nota/:nomor_nota").get(make_handler(&ambil_nota_handler));
  }

  // Prescription images, written on the blocking lane.
  {
    using namespace presentation;
    r.route("/api/pos/upload-resep").post(make_handler(&upload_resep_handler, Lane::Blocking));
  }

  // Cashier shifts.
  {
    using namespace presentation;
    r.route("/api/pos/shift/buka").post(make_handler(&buka_shift_handler));
    r.route("/api/pos/shift/aktif").get(make_handler(&shift_aktif_handler));
    r.route("/api/pos/shift/tutup").post(make_handler(&tutup_shift_handler));
    // This path has five segments, while buka, aktif and tutup have four, so the parameter in
    // fourth place cannot capture those fixed words.
    r.route("/api/pos/shift/:id/z-report").get(make_handler(&z_report_handler));
  }

  // Sales returns.
  {
    using namespace presentation;
    r.route("/api/pos/retur").post(make_handler(&retur_penjualan_handler));
  }

  // Sales history, the returns list and the dashboard.
  {
    using namespace presentation;
    r.route("/api/pos/riwayat").get(make_handler(&riwayat_penjualan_handler));
    // The list has a path of its own because /api/pos/retur is bound to POST only, in the block
    // before.
    r.route("/api/pos/retur/daftar").get(make_handler(&daftar_retur_handler));
    r.route("/api/dashboard/penjualan-harian").get(make_handler(&dashboard_penjualan_harian_handler));
    r.route("/api/dashboard/top-obat").get(make_handler(&dashboard_top_obat_handler));
  }

  // Chart of accounts and journal.
  {
    using namespace presentation;
    r.route("/api/keuangan/akun").get(make_handler(&daftar_akun_handler)).post(make_handler(&tambah_akun_handler));
    // PUT and DELETE address one entry through the path, while the list and the creation above use
    // the path without a parameter. Both methods share one pattern, so the parameter name has to
    // suit both handlers.
    r.route("/api/keuangan/akun/:kode_akun")
        .put(make_handler(&edit_akun_handler))
        .del(make_handler(&hapus_akun_handler));
    r.route("/api/keuangan/jurnal").get(make_handler(&daftar_jurnal_handler));
    r.route("/api/keuangan/buku-besar").get(make_handler(&buku_besar_handler));
    r.route("/api/keuangan/saldo-awal")
        .get(make_handler(&daftar_saldo_awal_handler))
        .post(make_handler(&simpan_saldo_awal_handler));
  }

  // Money outside the sale: payment methods, receivables, cash movements, expenses,
  // cashiers' deposits, and the financial reports.
  {
    using namespace presentation;
    r.route("/api/keuangan/metode-pembayaran")
        .get(make_handler(&daftar_metode_pembayaran_handler))
        .post(make_handler(&simpan_metode_bayar_handler));
    r.route("/api/keuangan/metode-pembayaran/:id").del(make_handler(&hapus_metode_pembayaran_handler));
    r.route("/api/keuangan/piutang").get(make_handler(&daftar_piutang_handler));
    // The path names no receivable, so what is being paid has to come with the request itself.
    r.route("/api/keuangan/piutang/bayar").post(make_handler(&bayar_piutang_handler));
    r.route("/api/keuangan/mutasi").post(make_handler(&mutasi_kas_handler));
    r.route("/api/keuangan/beban").post(make_handler(&beban_operasional_handler));
    // Here the fixed word pending stands where the next route has :id. That route goes on with
    // /verifikasi, so the two differ in length and do not compete for a request.
    r.route("/api/keuangan/setoran-kasir/pending").get(make_handler(&daftar_setoran_kasir_pending_handler));
    r.route("/api/keuangan/setoran-kasir/:id/verifikasi").post(make_handler(&verifikasi_setoran_kasir_handler));
    r.route("/api/keuangan/laba-rugi").get(make_handler(&laba_rugi_handler));
    r.route("/api/keuangan/neraca").get(make_handler(&neraca_handler));
  }

  // Drug catalogue.
  {
    using namespace presentation;
    r.route("/api/inventori/obat").get(make_handler(&daftar_obat_handler)).post(make_handler(&tambah_obat_handler));
    // DELETE is bound to nonaktifkan_obat_handler, and its counterpart aktifkan_obat_handler has a
    // POST route of its own below, as one path can hold one handler per method.
    r.route("/api/inventori/obat/:id_obat")
        .put(make_handler(&update_obat_handler))
        .del(make_handler(&nonaktifkan_obat_handler));
    r.route("/api/inventori/obat/:id_obat/aktifkan").post(make_handler(&aktifkan_obat_handler));
    r.route("/api/inventori/barcode/:code").get(make_handler(&cari_barcode_handler));
  }

  // Drug master import from spreadsheet rows: long work on large bodies, on the blocking
  // lane so that it holds up no I/O thread.
  {
    using namespace presentation;
    r.route("/api/inventori/import/preview").post(make_handler(&preview_import_handler, Lane::Blocking));
    r.route("/api/inventori/import/eksekusi").post(make_handler(&eksekusi_import_handler, Lane::Blocking));
  }

  // Vocabularies of the drug master.
  {
    using namespace presentation;
    r.route("/api/inventori/golongan")
        .get(make_handler(&daftar_golongan_handler))
        .post(make_handler(&tambah_golongan_handler));
    r.route("/api/inventori/kategori")
        .get(make_handler(&daftar_kategori_handler))
        .post(make_handler(&tambah_kategori_handler));
    r.route("/api/inventori/indikasi")
        .get(make_handler(&daftar_indikasi_handler))
        .post(make_handler(&tambah_indikasi_handler));
    r.route("/api/inventori/master-satuan")
        .get(make_handler(&daftar_master_satuan_handler))
        .post(make_handler(&tambah_master_satuan_handler));
    r.route("/api/inventori/master-satuan/:id")
        .put(make_handler(&update_master_satuan_handler))
        .del(make_handler(&nonaktifkan_master_satuan_handler));
  }

  // Stock, batches and stock-taking.
  {
    using namespace presentation;
    r.route("/api/inventori/opname").post(make_handler(&simpan_stok_opname_handler));
    // No batch appears in this path, while the PUT below names one as :id_batch. They go to
    // different handlers, so a change in the rules for a batch status may concern both.
    r.route("/api/inventori/batch/status").post(make_handler(&update_status_batch_handler));
    r.route("/api/inventori/batch/:id_batch/status").put(make_handler(&update_status_batch_detail_handler));
    r.route("/api/inventori/kartu-stok/:id_obat").get(make_handler(&daftar_kartu_stok_handler));
    r.route("/api/inventori/stok-menipis").get(make_handler(&daftar_stok_menipis_handler));
    r.route("/api/inventori/batch-expired").get(make_handler(&daftar_batch_expired_handler));
    r.route("/api/inventori/batch-karantina").get(make_handler(&daftar_batch_karantina_handler));
    // Two parameters in a row: the first segment is id_obat and the second id_batch. Swapped
    // values would still match the pattern, so the router cannot notice a caller that mixes up the
    // order.
    r.route("/api/inventori/batch-detail/:id_obat/:id_batch").get(make_handler(&ambil_batch_detail_handler));
  }

  // Procurement: suppliers and purchase orders. An order number travels with its
  // slashes as %2F inside one segment.
  {
    using namespace presentation;
    r.route("/api/pengadaan/supplier").get(make_handler(&daftar_supplier_handler));
    // The fixed word tambah stands in the same place as :id in the next route. The methods differ,
    // POST here and PUT there, which keeps the two apart; giving both paths the same method would
    // make them compete.
    r.route("/api/pengadaan/supplier/tambah").post(make_handler(&tambah_supplier_handler));
    r.route("/api/pengadaan/supplier/:id").put(make_handler(&update_supplier_handler));
    r.route("/api/pengadaan/sp").get(make_handler(&daftar_sp_handler)).post(make_handler(&buat_sp_handler));
    // For example, order SP/2026/001 is requested as /api/pengadaan/sp/SP%2F2026%2F001, which has
    // four segments and matches. Were the slashes decoded before matching, the path would have six
    // segments and reach neither this route nor the one for tutup.
    r.route("/api/pengadaan/sp/:nomor_sp").get(make_handler(&ambil_sp_handler)).del(make_handler(&hapus_sp_handler));
    r.route("/api/pengadaan/sp/:nomor_sp/tutup").put(make_handler(&tutup_sp_handler));
    r.route("/api/pengadaan/penerimaan")
        .get(make_handler(&daftar_penerimaan_handler))
        .post(make_handler(&simpan_penerimaan_handler));
    r.route("/api/pengadaan/hutang").get(make_handler(&daftar_hutang_handler));
    // The receipt number also has to fit into one segment, so a number containing slashes needs
    // them encoded in the same way as an order number.
    r.route("/api/pengadaan/hutang/riwayat/:nomor_penerimaan").get(make_handler(&daftar_riwayat_bayar_hutang_handler));
    r.route("/api/pengadaan/bayar-hutang").post(make_handler(&bayar_hutang_handler));
  }

  // Database backup and restore: files and the backup lock, on the blocking lane.
  {
    using namespace presentation;
    // One constant for the whole block, so that the backup and restore routes stay on the same
    // lane when it is changed.
    constexpr Lane kBerkas = Lane::Blocking;
    r.route("/api/pengaturan/database/backups").get(make_handler(&daftar_backup_handler, kBerkas));
    r.route("/api/pengaturan/database/backup").post(make_handler(&buat_backup_handler, kBerkas));
    r.route("/api/pengaturan/database/download/:filename").get(make_handler(&download_backup_handler, kBerkas));
    r.route("/api/pengaturan/database/backup/:filename").del(make_handler(&hapus_backup_handler, kBerkas));
    r.route("/api/pengaturan/database/restore").post(make_handler(&restore_arsip_handler, kBerkas));
    r.route("/api/pengaturan/database/restore-upload").post(make_handler(&restore_upload_handler, kBerkas));
  }

  // Stored uploads: every method, answered by the file service.
  r.uploads("/uploads/*path");
  // The two bare forms are registered besides the wildcard, so that a request without a file path
  // also goes to the file service, whether or not the wildcard accepts an empty rest.
  r.uploads("/uploads");
  r.uploads("/uploads/");

  // The flag says that this handler does not wait for anything, which holds because it returns a
  // fixed text. It has to be reconsidered if the handler ever starts to use the database or a
  // file.
  r.route("/health").get(make_handler(&health_handler, /*waits=*/false));
  return r;
}

}  // namespace zenvaro::config

// SQL of the sale: the open cashier session, the customer's credit, the sale's rows and
// the figures of the batches a cart may take.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/columns.hpp"
#include "db/database.hpp"
#include "model/nota_penjualan.hpp"
#include "model/sesi_kasir.hpp"
#include "service/penjualan_service.hpp"
#include "util/describe.hpp"

namespace zenvaro::repository {

// The newest open session of the terminal (untrimmed id), if any.
db::Result<std::optional<std::int64_t>> cari_sesi_kasir_aktif(db::Executor sql, std::string_view id_terminal);

struct PlafonPelangganRow {
  db::Angka plafon;
  db::Angka sisa;
};
ZV_DESCRIBE_STRUCT(PlafonPelangganRow, plafon, sisa)

// The customer's limit and outstanding receivable (NULL reads 0).
db::Result<std::optional<PlafonPelangganRow>> ambil_plafon_pelanggan(db::Executor sql, std::string_view id_pelanggan);
// The same, locked until the transaction ends.
db::Result<std::optional<PlafonPelangganRow>> ambil_plafon_pelanggan_untuk_diubah(db::Executor sql,
                                                                                 std::string_view id_pelanggan);
db::Result<void> tambah_piutang_pelanggan(db::Executor sql, double jumlah, std::string_view id_pelanggan);

// A batch as the sale reads it; a NULL cost reads 0.
struct BatchPenjualanRow {
  std::int32_t id_batch = 0;
  std::string id_obat;
  std::string status_batch;
  db::Angka sisa_stok;
  db::Angka hpp;
};
ZV_DESCRIBE_STRUCT(BatchPenjualanRow, id_batch, id_obat, status_batch, sisa_stok, hpp)

// The active batches with stock of the drugs, and the named batches whatever their
// state, earliest expiry first (then id_batch).
db::Result<std::vector<BatchPenjualanRow>> daftar_batch_penjualan(db::Executor sql, std::span<const std::string> id_obat,
                                                                  std::span<const std::int32_t> id_batch);
// The ids of the active batches with stock of the drugs (a plain read), ascending.
db::Result<std::vector<std::int32_t>> daftar_id_batch_tersedia(db::Executor sql, std::span<const std::string> id_obat);
// The batches of these ids, read with a lock (taken in id_batch order), earliest expiry
// first (then id_batch).
db::Result<std::vector<BatchPenjualanRow>> baca_batch_terkunci(db::Executor sql, std::span<const std::int32_t> id_batch);

// The header row: the request's own values, the figures computed from it, and the
// statement's constants (NOW(), biaya_admin_bank 0.00, status "selesai").
struct HeaderPenjualan {
  std::string_view nomor_nota;
  std::optional<std::int64_t> id_sesi;
  std::string_view id_jenis_harga;
  std::string_view jenis_penjualan;
  std::optional<std::string> tanggal_resep;
  std::optional<std::string> tanggal_jatuh_tempo;
  const service::TotalPenjualan& total;
  double total_hpp = 0;
  double nominal_kembali = 0;
  std::string_view id_pengguna;
  std::string_view status_pembayaran;
};
db::Result<void> simpan_header_penjualan(db::Executor sql, const service::SimpanPenjualanRequest& req,
                                         const HeaderPenjualan& h);

// One detail row: the line's share of one batch.
db::Result<void> simpan_detail_penjualan(db::Executor sql, std::string_view nomor_nota,
                                         const service::CartItemRequest& item, const service::AlokasiBatch& a);

// The sale with its returns summed and its lines (those whose drug, unit and batch
// rows still exist); nothing when no sale has the number.
db::Result<std::optional<model::NotaPenjualanResponse>> ambil_nota_penjualan(db::Executor sql, std::string_view nomor_nota);

// Cashier shifts.

// Stores a new open session (its own statement, committed at once); its id. A second
// open session of the terminal is refused by the unique key (code 1062).
db::Result<std::int64_t> simpan_sesi_kasir(db::Executor sql, std::string_view id_pengguna, std::string_view id_terminal,
                                           double saldo_awal, const std::optional<std::string>& catatan_operan);

// Gives the session the user's sales and returns of today (CURDATE()) that have none,
// in one transaction of its own.
db::Result<void> tautkan_transaksi_ke_sesi(const db::Pool& pool, std::int64_t id_sesi, std::string_view id_pengguna);

// Dipakai: a sale or return joins the session, which then raises the session's version
// (repository/versi_repository.hpp); Ubah: the caller writes the row itself.
enum class KunciSesi { Dipakai, Ubah };
// The session's status, locked for update; none when no row.
db::Result<std::optional<std::string>> baca_status_sesi_terkunci(db::Transaction& tx, std::int64_t id_sesi,
                                                                 KunciSesi kunci);

// The session with its takings and cash refunds summed; none when no row has the id.
db::Result<std::optional<model::RingkasanShiftAktif>> ambil_ringkasan_shift_aktif(db::Executor sql,
                                                                                  std::int64_t id_sesi);

struct ShiftTerakhirDitutup {
  std::int64_t id_sesi = 0;
  std::string id_pengguna;
  std::string nama_pengguna;
  std::string waktu_tutup;
  std::optional<std::string> catatan_operan;
  db::Angka nominal_ditinggalkan_laci;  // the counted cash when the stored amount is not above 0
  db::Angka nominal_setor_kas_besar;
  db::Angka saldo_akhir_aktual;
};
ZV_DESCRIBE_STRUCT(ShiftTerakhirDitutup, id_sesi, id_pengguna, nama_pengguna, waktu_tutup, catatan_operan,
                   nominal_ditinggalkan_laci, nominal_setor_kas_besar, saldo_akhir_aktual)

// The terminal's most recently closed session (waktu_tutup, then id_sesi, descending).
db::Result<std::optional<ShiftTerakhirDitutup>> ambil_shift_terakhir_ditutup(db::Executor sql,
                                                                            std::string_view id_terminal);

// This year's opening balance of the account mapped to the cash drawer, and of 111010.
db::Result<std::optional<double>> saldo_awal_kas_laci_terpetakan(db::Executor sql);
db::Result<std::optional<double>> saldo_awal_kas_laci_bawaan(db::Executor sql);

struct TutupShift {
  double total_penjualan_tunai = 0;
  double total_penjualan_non_tunai = 0;
  double total_pengeluaran_laci = 0;
  double saldo_akhir_seharusnya = 0;
  double saldo_akhir_aktual = 0;
  double selisih = 0;
  double nominal_setor_kas_besar = 0;
  double nominal_ditinggalkan_laci = 0;
  std::string_view status_setoran;
  std::optional<std::string> catatan;  // NULL when none
};

// Closes the session while it is still open; false when it was not.
db::Result<bool> simpan_tutup_shift(db::Transaction& tx, std::int64_t id_sesi, const TutupShift& t);

// The closing report of the session, open or closed; none when no row has the id.
db::Result<std::optional<model::ZReportResponse>> ambil_data_z_report(db::Executor sql, std::int64_t id_sesi);

// Sales returns, history and dashboard.

// The sale's header as a return reads it (a NULL status reads "lunas").
struct HeaderNotaReturRow {
  std::string status_pembayaran;
  db::Angka total_bruto;
  db::Angka pembulatan;
};
ZV_DESCRIBE_STRUCT(HeaderNotaReturRow, status_pembayaran, total_bruto, pembulatan)

// The sale's header, locked until the transaction ends; nothing when no sale has it.
db::Result<std::optional<HeaderNotaReturRow>> ambil_header_nota_retur(db::Executor sql, std::string_view nomor_nota);

// A sold line with what the nota's returns took of its drug and batch.
struct DetailNotaReturRow {
  std::optional<std::string> id_obat;
  std::optional<std::int32_t> id_batch;
  db::Angka jumlah_asli;
  db::Angka jumlah_diretur;
  std::optional<std::int32_t> faktor_kali;
  db::Angka harga_satuan;
};
ZV_DESCRIBE_STRUCT(DetailNotaReturRow, id_obat, id_batch, jumlah_asli, jumlah_diretur, faktor_kali, harga_satuan)

// The nota's sold lines in the database's order.
db::Result<std::vector<DetailNotaReturRow>> ambil_detail_nota_retur(db::Executor sql, std::string_view nomor_nota);

struct HeaderRetur {
  std::string_view nomor_retur_jual;
  std::optional<std::int64_t> id_sesi;
  double total_retur = 0;
  std::string_view id_pengguna;
};
db::Result<void> simpan_header_retur(db::Executor sql, const service::ReturPenjualanRequest& req, const HeaderRetur& h);

// One return line; the factor and the price are the sold line's.
db::Result<void> simpan_detail_retur(db::Executor sql, std::string_view nomor_retur_jual,
                                     const service::ItemReturRequest& item, std::int64_t jumlah_satuan_dasar);

// sisa_piutang less `jumlah`, never below 0.00.
db::Result<void> kurangi_piutang_pelanggan(db::Executor sql, double jumlah, std::string_view id_pelanggan);

// The history page's one statement; binds the limit and the offset. The returns are
// summed per listed sale (on the index of nomor_nota), not over every return.
#define ZV_RETUR_NOTA "COALESCE((SELECT SUM(r.total_retur) FROM retur_penjualan r WHERE r.nomor_nota = p.nomor_nota), 0.0)"
inline constexpr std::string_view kSqlRiwayatPenjualan =
    "SELECT p.nomor_nota, DATE_FORMAT(p.tanggal_waktu, '%Y-%m-%d %H:%i:%s') AS tanggal_waktu, p.id_pelanggan, "
    "COALESCE(pl.nama_pelanggan, p.nama_pasien, 'Umum') AS nama_pelanggan, p.jenis_penjualan, "
    "p.metode_pembayaran, p.total_bruto + 0.0 AS total_bruto, p.diskon_nominal + 0.0 AS diskon_nominal, "
    "p.ppn_nominal + 0.0 AS ppn_nominal, p.pembulatan + 0.0 AS pembulatan, p.total_netto + 0.0 AS total_netto, "
    ZV_RETUR_NOTA " + 0.0 AS total_retur, "
    "CASE WHEN " ZV_RETUR_NOTA " <= 0 THEN 'normal' "
    "WHEN " ZV_RETUR_NOTA " >= p.total_netto THEN 'retur_penuh' "
    "ELSE 'retur_sebagian' END AS status_retur, "
    "p.status_pembayaran, p.foto_resep_url, u.nama_lengkap AS nama_kasir "
    "FROM penjualan p "
    "LEFT JOIN pelanggan pl ON pl.id_pelanggan = p.id_pelanggan "
    "LEFT JOIN pengguna u ON u.id_pengguna = p.id_pengguna "
    "ORDER BY p.tanggal_waktu DESC LIMIT ? OFFSET ?";
#undef ZV_RETUR_NOTA
db::Result<std::vector<model::RiwayatPenjualanRow>> daftar_riwayat_penjualan(db::Executor sql, std::int64_t limit,
                                                                             std::int64_t offset);
db::Result<std::vector<model::ReturPenjualanRow>> daftar_retur_penjualan(db::Executor sql, std::int32_t batas);
db::Result<std::vector<model::PenjualanHarianRow>> ambil_penjualan_harian(db::Executor sql, std::int64_t hari);
db::Result<std::vector<model::TopObatRow>> ambil_top_obat(db::Executor sql, std::int64_t batas);

}  // namespace zenvaro::repository

// Point-of-sale sale: the request, the allocation of its lines to batches, its totals,
// its payment, its journal entry, and the recording of the whole in one transaction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "db/database.hpp"
#include "model/jurnal.hpp"
#include "model/nota_penjualan.hpp"
#include "model/profil_apotek.hpp"
#include "model/riwayat_penjualan.hpp"
#include "model/sesi_kasir.hpp"
#include "repository/jurnal_repository.hpp"
#include "repository/keuangan_repository.hpp"
#include "service/hasil.hpp"
#include "util/describe.hpp"

namespace zenvaro::service {

// One cart line.
struct CartItemRequest {
  std::string id_obat;
  std::int32_t id_satuan = 0;
  std::optional<std::int32_t> id_batch;
  double jumlah = 0;
  double harga_satuan = 0;
  std::optional<double> diskon_persen;
  std::optional<std::string> aturan_pakai;
  std::optional<std::string> id_racikan;
  std::optional<std::string> nama_racikan;
  std::optional<std::int32_t> jumlah_bungkus;
  std::optional<double> biaya_jasa_racik;
};
ZV_DESCRIBE_STRUCT(CartItemRequest, id_obat, id_satuan, id_batch, jumlah, harga_satuan, diskon_persen, aturan_pakai,
                   id_racikan, nama_racikan, jumlah_bungkus, biaya_jasa_racik)

// Body of POST /api/pos/penjualan.
struct SimpanPenjualanRequest {
  std::optional<std::int64_t> id_sesi;
  std::optional<std::string> id_pelanggan;
  std::optional<std::string> id_jenis_harga;
  std::optional<std::string> jenis_penjualan;
  std::optional<std::string> nama_pasien;
  std::optional<std::string> nama_dokter;
  std::optional<std::string> nomor_resep;
  std::optional<std::string> tanggal_resep;
  std::optional<std::string> sip_dokter;
  std::optional<std::string> alamat_pasien;
  std::optional<std::string> nik_pasien;
  std::optional<std::string> foto_resep_url;
  std::string metode_pembayaran;
  double nominal_tunai = 0;
  double nominal_non_tunai = 0;
  std::optional<std::string> metode_non_tunai;
  std::optional<std::string> nomor_transaksi_bank;
  double diskon_nominal = 0;
  double biaya_resep_embalase = 0;
  std::optional<std::string> tipe_ppn;
  std::optional<double> dpp_nominal;  // read, not used
  double ppn_nominal = 0;             // required, not used
  std::optional<double> pembulatan;
  double nominal_bayar = 0;
  std::optional<std::string> keterangan;
  std::optional<std::string> tanggal_jatuh_tempo;
  std::vector<CartItemRequest> items;
};
ZV_DESCRIBE_STRUCT(SimpanPenjualanRequest, id_sesi, id_pelanggan, id_jenis_harga, jenis_penjualan, nama_pasien,
                   nama_dokter, nomor_resep, tanggal_resep, sip_dokter, alamat_pasien, nik_pasien, foto_resep_url,
                   metode_pembayaran, nominal_tunai, nominal_non_tunai, metode_non_tunai, nomor_transaksi_bank,
                   diskon_nominal, biaya_resep_embalase, tipe_ppn, dpp_nominal, ppn_nominal, pembulatan, nominal_bayar,
                   keterangan, tanggal_jatuh_tempo, items)

struct SimpanPenjualanResponse {
  bool success = true;
  std::string nomor_nota;
  double total_netto = 0;
  double nominal_kembali = 0;
  std::string pesan;
};
ZV_DESCRIBE_STRUCT(SimpanPenjualanResponse, success, nomor_nota, total_netto, nominal_kembali, pesan)

// ---- Lines and batches --------------------------------------------------------------

// The figures of one batch that the allocation reads; a NULL cost reads 0.
struct StokBatch {
  std::int32_t id_batch = 0;
  std::string id_obat;
  std::string status_batch;
  double sisa_stok = 0;
  double hpp = 0;
};

// What the allocation of one cart reads, from the pool before the transaction or
// from the locked rows inside it.
struct StokKeranjang {
  // (id_obat, id_satuan) -> faktor_kali; a unit that is not there is not the drug's.
  std::map<std::pair<std::string, std::int32_t>, std::int32_t> faktor;
  // The batches that lines name, by id.
  std::map<std::int32_t, StokBatch> batch;
  // Per drug, its active batches with stock, earliest expiry first.
  std::map<std::string, std::vector<StokBatch>, std::less<>> fefo;
};

// One line's share taken from one batch; one detail row.
struct AlokasiBatch {
  std::size_t baris = 0;  // index of the cart line
  double jumlah = 0;      // in the line's unit
  double jumlah_satuan_dasar = 0;
  double subtotal = 0;
  double hpp_satuan_dasar = 0;
  double total_hpp = 0;
  std::int32_t id_batch = 0;
  std::int32_t faktor_kali = 0;
};

struct AlokasiPenjualan {
  std::vector<AlokasiBatch> alokasi;  // cart order, then the order batches were taken
  double total_bruto = 0;
  double total_hpp = 0;
};

// Base units already taken from each batch by earlier lines of the cart.
using StokDiambil = std::map<std::int32_t, double>;

// Earliest expiry first over `rows` (what earlier lines took is no longer there).
// Appends to `hasil` and records what it takes in `diambil`.
Hasil<void> alokasi_batch_fefo(const std::vector<StokBatch>& rows, std::size_t baris, const std::string& id_obat,
                               double kebutuhan, double nilai_baris, std::int32_t faktor_kali, StokDiambil& diambil,
                               AlokasiPenjualan& hasil);

// Every line in cart order: quantity, unit, value, batch; the first failing line ends it.
Hasil<AlokasiPenjualan> alokasi_keranjang(const std::vector<CartItemRequest>& items, const StokKeranjang& stok);

// ---- Totals and payment ---------------------------------------------------------------

struct TotalPenjualan {
  std::string tipe_ppn;  // "include", "exclude" or "non_ppn"
  double total_bruto = 0;
  double dpp_nominal = 0;
  double ppn_nominal = 0;
  double pembulatan = 0;
  double total_netto = 0;
};

struct PembayaranPenjualan {
  double bagian_non_tunai = 0;
  double bagian_tunai = 0;
  double nominal_kembali = 0;
};

// The customer's credit figures (NULL reads 0; a limit of 0 is no limit).
struct PlafonPelanggan {
  double plafon = 0;
  double sisa = 0;
};

// "tempo" in any ASCII letter case.
bool penjualan_tempo(const SimpanPenjualanRequest& req);

TotalPenjualan hitung_total_penjualan(const SimpanPenjualanRequest& req, const model::ProfilApotekRow& profil,
                                      double total_bruto);

// The drift warning's text when the client's rounding differs from ours by more than 1.
std::optional<std::string> pesan_drift_pembulatan(const SimpanPenjualanRequest& req, const TotalPenjualan& total);

// The credit check of a credit sale (on the customer's figures, none when the customer
// does not exist) or the payment check of a paid sale.
Hasil<PembayaranPenjualan> cek_pembayaran_penjualan(const SimpanPenjualanRequest& req, bool tempo,
                                                    double total_netto, const std::optional<PlafonPelanggan>& pelanggan);

// ---- Journal ------------------------------------------------------------------------------

// The payment methods the entry may debit, looked up before the transaction.
struct MetodeJurnal {
  std::optional<model::MetodePembayaranRow> tempo;      // of a credit sale
  std::optional<model::MetodePembayaranRow> non_tunai;  // of a non-cash part
};

// The id of the non-cash method the entry uses: the request's, or "qris_bca".
std::string metode_non_tunai_jurnal(const SimpanPenjualanRequest& req);

struct DataJurnalPenjualan {
  const SimpanPenjualanRequest& req;
  bool tempo = false;
  const TotalPenjualan& total;
  const PembayaranPenjualan& bayar;
  double total_hpp = 0;
  std::string nomor_nota;
  std::string id_pengguna;
};

// The entry of the sale: lines in posting order and the memo. Refuses an inactive
// non-cash method.
Hasil<model::JurnalBaru> susun_jurnal_penjualan(const DataJurnalPenjualan& data, const model::PemetaanAkun& pemetaan,
                                                const MetodeJurnal& metode);

// ---- The sale ---------------------------------------------------------------------------

// Records one sale in one transaction: its rows, the stock it takes, the stock card,
// the receivable of a credit sale and its journal entry. The checks run once on what
// is stored before the transaction and again on the rows it locks.
Hasil<SimpanPenjualanResponse> simpan_penjualan(const db::Pool& pool, SimpanPenjualanRequest req,
                                                const std::string& id_pengguna);

struct UploadResepRequest {
  std::string image_base64;
  std::optional<std::string> format;
};
ZV_DESCRIBE_STRUCT(UploadResepRequest, image_base64, format)

// The stored sale with its lines and returns; not found when no sale has the number.
Hasil<model::NotaPenjualanResponse> ambil_nota_penjualan(const db::Pool& pool, std::string_view nomor_nota);

inline constexpr std::size_t kBatasFotoResep = 10'485'760;  // decoded bytes

// Decodes the image (Base64, optionally behind a data-URL head) and stores it under
// `folder` with a new name that no other file has; the name.
Hasil<std::string> simpan_foto_resep(std::string_view image_base64, const std::optional<std::string>& format,
                                     const std::filesystem::path& folder = "uploads/resep");

// Cashier shifts.

// Body of POST /api/pos/shift/buka.
struct BukaShiftRequest {
  double saldo_awal = 0;
  std::optional<std::string> id_terminal;
  std::optional<std::string> catatan_operan;
};
ZV_DESCRIBE_STRUCT(BukaShiftRequest, saldo_awal, id_terminal, catatan_operan)

// Body of POST /api/pos/shift/tutup.
struct TutupShiftRequest {
  double saldo_aktual = 0;
  std::optional<double> selisih;  // the client's, compared only
  std::optional<std::string> id_terminal;
  std::optional<double> nominal_setor_kas_besar;
  std::optional<double> nominal_ditinggalkan_laci;
  std::optional<std::string> pilihan_alokasi;
  std::optional<std::string> catatan;
};
ZV_DESCRIBE_STRUCT(TutupShiftRequest, saldo_aktual, selisih, id_terminal, nominal_setor_kas_besar,
                   nominal_ditinggalkan_laci, pilihan_alokasi, catatan)

// The terminal of a request that names none.
inline constexpr std::string_view kTerminalKasirBawaan = "KASIR-01";

// Opens a session on the terminal and gives it the user's sales and returns of today
// that have none; the new id_sesi. Refused while the terminal has an open session.
Hasil<std::int64_t> buka_shift(const db::Pool& pool, const std::string& id_pengguna, const std::string& id_terminal,
                               double saldo_awal, const std::optional<std::string>& catatan_operan);

struct ShiftAktifAda {
  bool ada_shift_aktif = true;
  model::RingkasanShiftAktif rekap;
};
ZV_DESCRIBE_STRUCT(ShiftAktifAda, ada_shift_aktif, rekap)

struct SerahTerimaTerakhir {
  std::int64_t id_sesi_terakhir = 0;
  std::string id_pengguna_terakhir;
  std::string nama_pengguna_terakhir;
  std::string waktu_tutup_terakhir;
  double nominal_ditinggalkan_laci = 0;
  double nominal_setor_kas_besar = 0;
  std::optional<std::string> catatan_operan;
};
ZV_DESCRIBE_STRUCT(SerahTerimaTerakhir, id_sesi_terakhir, id_pengguna_terakhir, nama_pengguna_terakhir,
                   waktu_tutup_terakhir, nominal_ditinggalkan_laci, nominal_setor_kas_besar, catatan_operan)

struct ShiftAktifTidakAda {
  bool ada_shift_aktif = false;
  double modal_awal_rekomendasi = 0;
  std::optional<SerahTerimaTerakhir> serah_terima_terakhir;
};
ZV_DESCRIBE_STRUCT(ShiftAktifTidakAda, ada_shift_aktif, modal_awal_rekomendasi, serah_terima_terakhir)

// The default terminal's open session with its running figures, or what the opening
// form needs: the recommended float and the last handover.
Hasil<std::variant<ShiftAktifAda, ShiftAktifTidakAda>> ambil_shift_aktif(const db::Pool& pool);

// The float recommended for the terminal's next opening: the last closed session's
// handover, else this year's opening balance of the drawer account (mapped, then
// 111010), each only when above 0; else 0.
Hasil<double> rekomendasi_modal_awal(const db::Pool& pool, std::string_view id_terminal);

// The label of an allocation choice; none for an empty one.
std::optional<std::string> label_alokasi(const std::optional<std::string>& pilihan_alokasi);
// The closing note from the allocation's label and the note; empty for none.
std::string catatan_tutup_shift(const std::optional<std::string>& pilihan_alokasi,
                                const std::optional<std::string>& catatan);

// Closes the terminal's open session with the counted cash, journals a difference
// above 0.01 either way, and answers with the session's closing report.
Hasil<model::ZReportResponse> tutup_shift(const db::Pool& pool, const std::string& id_pengguna,
                                          const TutupShiftRequest& req);

// The closing report of a session, open or closed.
Hasil<model::ZReportResponse> ambil_z_report(const db::Pool& pool, std::int64_t id_sesi);

// Sales returns, history and dashboard.

// One returned line; the factor and the price are replaced by the sold line's.
struct ItemReturRequest {
  std::string id_obat;
  std::int32_t id_satuan = 0;
  std::int32_t id_batch = 0;
  std::int32_t jumlah = 0;
  std::int32_t faktor_kali = 0;
  double harga_satuan = 0;
};
ZV_DESCRIBE_STRUCT(ItemReturRequest, id_obat, id_satuan, id_batch, jumlah, faktor_kali, harga_satuan)

// Body of POST /api/pos/retur.
struct ReturPenjualanRequest {
  std::string nomor_nota;
  std::optional<std::string> id_pelanggan;
  std::optional<std::int64_t> id_sesi;
  std::string metode_pengembalian;
  std::string alasan;
  std::vector<ItemReturRequest> items;
};
ZV_DESCRIBE_STRUCT(ReturPenjualanRequest, nomor_nota, id_pelanggan, id_sesi, metode_pengembalian, alasan, items)

// "Nota transaksi {} tidak ditemukan".
std::string pesan_nota_tidak_ditemukan(std::string_view nomor_nota);

// The money of a return: the rounding share (halves away from zero, never below
// -total_retur) and the refund (total_retur plus the share).
struct UangRetur {
  double total_retur = 0;
  double bagian_pembulatan = 0;
  double pengembalian = 0;
};
UangRetur hitung_uang_retur(double total_retur, double total_bruto, double pembulatan);

// Whether the refund is set against the customer's receivable.
bool retur_potong_piutang(std::string_view metode_pengembalian);

// The return's entry: revenue back, the rounding share, the refund by method.
model::JurnalBaru susun_jurnal_retur(const ReturPenjualanRequest& req, const UangRetur& uang,
                                     std::string_view nomor_retur, std::string_view id_pengguna,
                                     const model::PemetaanAkun& pemetaan);

// Records one return in one transaction and answers its RJ- number.
Hasil<std::string> simpan_retur_penjualan(const db::Pool& pool, const ReturPenjualanRequest& req,
                                          const std::string& id_pengguna);

// The history page, newest first, and the newest `batas` returns.
Hasil<std::vector<model::RiwayatPenjualanRow>> daftar_riwayat_penjualan(const db::Pool& pool, std::int64_t limit,
                                                                        std::int64_t offset);
Hasil<std::vector<model::ReturPenjualanRow>> daftar_retur_penjualan(const db::Pool& pool, std::int32_t batas);

// The dashboard: counted sales per day over the last `hari` days, and the `batas`
// drugs sold most over the last 30 days.
Hasil<std::vector<model::PenjualanHarianRow>> ambil_penjualan_harian(const db::Pool& pool, std::int64_t hari);
Hasil<std::vector<model::TopObatRow>> ambil_top_obat(const db::Pool& pool, std::int64_t batas);

}  // namespace zenvaro::service

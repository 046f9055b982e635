// Point-of-sale sale: the allocation of its lines to batches, its totals, its payment,
// its journal entry, the recording of the whole in one transaction, and the receipt.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/database.hpp"
#include "model/jurnal.hpp"
#include "model/kode_tersimpan.hpp"
#include "model/metode_pembayaran.hpp"
#include "model/nota_penjualan.hpp"
#include "model/pelanggan.hpp"
#include "model/penjualan.hpp"
#include "model/profil_apotek.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service {

// ---- Lines and batches --------------------------------------------------------------

// The figures of one batch that the allocation reads; a NULL cost reads 0.
struct StokBatch {
  std::int32_t id_batch = 0;
  std::string id_obat;
  std::string status_batch;
  double sisa_stok = 0;
  double hpp = 0;
};

// What the allocation of one cart reads, from the rows the sale has locked.
struct StokKeranjang {
  // (id_obat as stored, id_satuan) -> faktor_kali; a unit that is not there is not the drug's.
  std::map<std::pair<std::string, std::int32_t>, std::int32_t> faktor;
  // The batches that lines name, by id.
  std::map<std::int32_t, StokBatch> batch;
  // Per drug (as stored), its active batches with stock, earliest expiry first.
  std::map<std::string, std::vector<StokBatch>, std::less<>> fefo;
  // The cart's drug codes as stored; a code the database did not match stays as sent.
  model::KodeTersimpan kode;
};

// Base units already taken from each batch by earlier lines of the cart.
using StokDiambil = std::map<std::int32_t, double>;

// Earliest expiry first over `rows` (what earlier lines took is no longer there).
// Appends to `hasil` and records what it takes in `diambil`. Messages name the drug as
// the line spells it.
Hasil<void> alokasi_batch_fefo(const std::vector<StokBatch>& rows, std::size_t baris, const std::string& id_obat,
                               double kebutuhan, double nilai_baris, std::int32_t faktor_kali, StokDiambil& diambil,
                               model::AlokasiPenjualan& hasil);

// Every line in cart order: quantity, unit, value, batch; the first failing line ends it.
Hasil<model::AlokasiPenjualan> alokasi_keranjang(const std::vector<model::CartItemRequest>& items,
                                                 const StokKeranjang& stok);

// ---- Totals and payment ---------------------------------------------------------------

// "tempo" in any ASCII letter case.
bool penjualan_tempo(const model::SimpanPenjualanRequest& req);

model::TotalPenjualan hitung_total_penjualan(const model::SimpanPenjualanRequest& req,
                                             const model::ProfilApotekRow& profil, double total_bruto);

// The sale's discount and prescription fee as stored and journalled: the request's, in cents.
double diskon_penjualan(const model::SimpanPenjualanRequest& req);
double biaya_resep_penjualan(const model::SimpanPenjualanRequest& req);

// The drift warning's text when the client's rounding differs from ours by more than 1.
std::optional<std::string> pesan_drift_pembulatan(const model::SimpanPenjualanRequest& req,
                                                  const model::TotalPenjualan& total);

// The credit check of a credit sale (on the customer's figures, none when the customer
// does not exist) or the payment check of a paid sale.
Hasil<model::PembayaranPenjualan> cek_pembayaran_penjualan(const model::SimpanPenjualanRequest& req, bool tempo,
                                                           double total_netto,
                                                           const std::optional<model::PlafonPelangganRow>& pelanggan);

// ---- Journal ------------------------------------------------------------------------------

// The payment methods the entry may debit, looked up before the transaction.
struct MetodeJurnal {
  std::optional<model::MetodePembayaranRow> tempo;      // of a credit sale
  std::optional<model::MetodePembayaranRow> non_tunai;  // of a non-cash part
};

// The id of the non-cash method the entry uses: the request's, or "qris_bca".
std::string metode_non_tunai_jurnal(const model::SimpanPenjualanRequest& req);

struct DataJurnalPenjualan {
  const model::SimpanPenjualanRequest& req;
  bool tempo = false;
  const model::TotalPenjualan& total;
  const model::PembayaranPenjualan& bayar;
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
// the receivable of a credit sale and its journal entry. Every row that decides is read
// once, on the transaction, under its lock.
Hasil<model::SimpanPenjualanResponse> simpan_penjualan(const db::Pool& pool, model::SimpanPenjualanRequest req,
                                                       const std::string& id_pengguna);

// The stored sale with its lines and returns; not found when no sale has the number.
Hasil<model::NotaPenjualanResponse> ambil_nota_penjualan(const db::Pool& pool, std::string_view nomor_nota);

}  // namespace zenvaro::service

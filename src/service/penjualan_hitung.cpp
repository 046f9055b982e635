// The sale's computations over rows already read: allocation, totals, payment, journal.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "service/penjualan_service.hpp"
#include "util/text.hpp"
#include "util/uang.hpp"

namespace zenvaro::service {

namespace {

using text::angka_pesan;

// What a batch still holds for this cart, to four decimals.
double sisa_setelah(const StokBatch& b, const StokDiambil& diambil) {
  // A batch that no earlier line touched has no entry and counts as 0 taken; 10 in stock with 3.5
  // taken leaves 6.5.
  auto it = diambil.find(b.id_batch);
  return uang::kuantitas(b.sisa_stok - (it == diambil.end() ? 0.0 : it->second));
}

}  // namespace

// Goes over the rows twice: first to add up what is left and refuse a need it cannot cover, then
// to take shares in row order. A refusal therefore leaves `diambil` and `hasil` as they were.
// `faktor_kali` must be at least 1, because each share is divided by it; alokasi_keranjang checks
// that before the call.
Hasil<void> alokasi_batch_fefo(const std::vector<StokBatch>& rows, std::size_t baris, const std::string& id_obat,
                               double kebutuhan, double nilai_baris, std::int32_t faktor_kali, StokDiambil& diambil,
                               model::AlokasiPenjualan& hasil) {
  if (rows.empty()) return ditolak(fmt::format("Stok obat {} habis atau seluruh batch berstatus karantina", id_obat));
  double tersedia = 0;
  // A batch below zero counts as empty, so it does not reduce what the other batches can give.
  for (const auto& b : rows) tersedia += std::max(0.0, sisa_setelah(b, diambil));
  tersedia = uang::kuantitas(tersedia);
  if (kebutuhan > tersedia)
    return ditolak(fmt::format("Total stok obat {} tidak mencukupi (Tersedia: {} satuan dasar, Diminta: {} satuan dasar)",
                               id_obat, angka_pesan(tersedia), angka_pesan(kebutuhan)));

  // Each batch's share is a quantity of four decimals, and the shares add up to the
  // need; the line's value is shared out in cents, the last share taking what is left.
  double sisa_kebutuhan = kebutuhan;
  double sisa_nilai = nilai_baris;
  for (const auto& b : rows) {
    const double sisa = sisa_setelah(b, diambil);
    if (sisa <= 0) continue;
    const double t = uang::kuantitas(std::min(sisa_kebutuhan, sisa));
    // Rounded again so that binary residue cannot pass for an open need: in doubles 0.8 - 0.7 -
    // 0.1 leaves a tiny positive amount, and the last share would not be recognised.
    sisa_kebutuhan = uang::kuantitas(sisa_kebutuhan - t);
    // The need is already reduced here, so 0 marks the last share. A value of 100.00 for a need of
    // 3 over three batches of 1 gives 33.33, 33.33 and the remaining 33.34; three rounded thirds
    // would lose a cent.
    const double subtotal = sisa_kebutuhan > 0 ? uang::sen((t / kebutuhan) * nilai_baris) : sisa_nilai;
    sisa_nilai = uang::sen(sisa_nilai - subtotal);
    const double h = b.hpp;
    const double hpp = uang::sen(t * h);
    // Adds the rounded costs, so the total agrees to the cent with the costs kept on the
    // allocations.
    hasil.total_hpp = uang::sen(hasil.total_hpp + hpp);
    // `jumlah` is the share in the line's own unit and can be fractional: 25 base units at factor
    // 10 are 2.5.
    hasil.alokasi.push_back(model::AlokasiBatch{
        .baris = baris,
        .id_obat = b.id_obat,
        .jumlah = t / static_cast<double>(faktor_kali),
        .jumlah_satuan_dasar = t,
        .subtotal = subtotal,
        .hpp_satuan_dasar = h,
        .total_hpp = hpp,
        .id_batch = b.id_batch,
        .faktor_kali = faktor_kali,
    });
    diambil[b.id_batch] += t;
    if (!(sisa_kebutuhan > 0)) break;
  }
  return {};
}

// Turns each line into base units and a value, then takes it from the named batch or, without one,
// by expiry. `diambil` lives across the lines, so they cannot claim the same stock twice: with 10
// in a batch and two lines of 6, the second sees 4 and is refused.
Hasil<model::AlokasiPenjualan> alokasi_keranjang(const std::vector<model::CartItemRequest>& items,
                                                 const StokKeranjang& stok) {
  if (items.empty()) return ditolak("Keranjang belanja kasir tidak boleh kosong");
  model::AlokasiPenjualan hasil;
  StokDiambil diambil;
  // Stands in for a drug without batches, so the call below can bind a reference either way;
  // alokasi_batch_fefo refuses an empty list.
  static const std::vector<StokBatch> kosong;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& item = items[i];
    if (item.jumlah <= 0) return ditolak("Jumlah obat harus lebih dari 0");
    // Look-ups use the stored code, while refusals about the drug quote the code as the line sent
    // it.
    const std::string& id_obat = stok.kode.dari(item.id_obat);
    auto f = stok.faktor.find({id_obat, item.id_satuan});
    // A factor below 1 would take nothing, or divide by zero when stored.
    if (f == stok.faktor.end() || f->second < 1)
      return ditolak(fmt::format("Satuan kemasan tidak valid untuk obat {}", item.id_obat));
    const std::int32_t faktor = f->second;
    // The one base quantity the line moves, and its value in cents.
    const double kebutuhan = uang::kuantitas(static_cast<double>(faktor) * item.jumlah);
    // A positive quantity can still round to nothing: 0.00004 at factor 1 becomes 0.0000. The
    // negated test also refuses NaN, which passes the `<= 0` test above.
    if (!(kebutuhan > 0)) return ditolak("Jumlah obat harus lebih dari 0");
    const double v = item.jumlah * item.harga_satuan;
    // The line discount is a percentage, 0 when absent: 3 at 1000 with 10 percent off is 2700.00.
    // `total_bruto` therefore already has the line discounts taken off, but not the discount on
    // the whole sale.
    const double nilai = uang::sen(v - (item.diskon_persen.value_or(0.0) / 100.0) * v);
    hasil.total_bruto = uang::sen(hasil.total_bruto + nilai);

    if (item.id_batch) {
      const std::int32_t id = *item.id_batch;
      auto b = stok.batch.find(id);
      // A batch that belongs to another drug gets the same answer as one that was not found.
      if (b == stok.batch.end() || b->second.id_obat != id_obat)
        return ditolak(fmt::format("Batch ID {} tidak ditemukan", id));
      if (b->second.status_batch != "aktif")
        return ditolak(fmt::format("Batch ID {} tidak aktif (status: {})", id, b->second.status_batch));
      const double sisa = sisa_setelah(b->second, diambil);
      // A named batch must cover the whole line; nothing spills over to the drug's other batches.
      if (sisa < kebutuhan)
        return ditolak(fmt::format("Stok batch tidak mencukupi (sisa: {}, diminta: {})", angka_pesan(sisa),
                                   angka_pesan(kebutuhan)));
      const double hpp = b->second.hpp;
      const double total_hpp = uang::sen(hpp * kebutuhan);
      hasil.alokasi.push_back(model::AlokasiBatch{
          .baris = i,
          .id_obat = id_obat,
          .jumlah = item.jumlah,
          .jumlah_satuan_dasar = kebutuhan,
          .subtotal = nilai,
          .hpp_satuan_dasar = hpp,
          .total_hpp = total_hpp,
          .id_batch = id,
          .faktor_kali = faktor,
      });
      hasil.total_hpp = uang::sen(hasil.total_hpp + total_hpp);
      diambil[id] += kebutuhan;
    } else {
      auto rows = stok.fefo.find(id_obat);
      ZV_TRY_VOID(alokasi_batch_fefo(rows == stok.fefo.end() ? kosong : rows->second, i, item.id_obat, kebutuhan,
                                     nilai, faktor, diambil, hasil));
    }
  }
  return hasil;
}

bool penjualan_tempo(const model::SimpanPenjualanRequest& req) {
  return text::sama_ascii(req.metode_pembayaran, "tempo");
}

// Settles the VAT type, then the taxable amount, the VAT and last the cash rounding, each step
// using the one before. At 11 percent an amount of 111000 with "include" splits into base 100000
// and VAT 11000, net 111000; with "exclude" the VAT of 12210 is added, net 123210.
model::TotalPenjualan hitung_total_penjualan(const model::SimpanPenjualanRequest& req,
                                             const model::ProfilApotekRow& profil, double total_bruto) {
  model::TotalPenjualan t;
  // Without the "pkp" status no VAT is charged, whatever type the request asks for.
  if (profil.status_pkp != "pkp") {
    t.tipe_ppn = "non_ppn";
  } else {
    // The request's type wins over the profile's default; a value that is neither "exclude" nor
    // "non_ppn" counts as "include".
    const std::string& diminta = req.tipe_ppn ? *req.tipe_ppn : profil.metode_ppn_default;
    t.tipe_ppn = diminta == "exclude" ? "exclude" : diminta == "non_ppn" ? "non_ppn" : "include";
  }
  // The profile holds a percentage, so 11 becomes 0.11; the same 0.11 applies when the stored
  // figure gives no number.
  const double tarif = profil.ppn_default_persen.to_double().transform([](double p) { return p / 100.0; }).value_or(0.11);
  // Every figure in cents, each derived one from the rounded ones: the base and the VAT
  // add up to the gross, the gross and the rounding to the net.
  t.total_bruto = uang::sen(total_bruto);
  // The prescription fee is part of the taxable amount, and a discount larger than the rest brings
  // it down to 0, not below.
  const double dasar = std::max(0.0, uang::sen(t.total_bruto - diskon_penjualan(req) + biaya_resep_penjualan(req)));

  double total = dasar;
  t.dpp_nominal = dasar;
  if (t.tipe_ppn == "include") {
    // Only the base is rounded to a whole amount and the VAT is the difference, so the two add up:
    // 50000 at 11 percent gives 45045 and 4955.
    t.dpp_nominal = std::round(dasar / (1.0 + tarif));
    t.ppn_nominal = uang::sen(dasar - t.dpp_nominal);
  } else if (t.tipe_ppn == "exclude") {
    t.ppn_nominal = std::round(dasar * tarif);
    total = uang::sen(dasar + t.ppn_nominal);
  }

  const bool tunai = text::sama_ascii(req.metode_pembayaran, "tunai") ||
                     text::sama_ascii(req.metode_pembayaran, "split") || req.nominal_tunai > 0;
  const std::int32_t k = profil.kelipatan_pembulatan;
  t.total_netto = total;
  // A credit sale is not rounded even when cash is given. The multiple must be at least 2, which
  // also keeps 0 out of the division below.
  if (tunai && !penjualan_tempo(req) && profil.pembulatan_aktif == 1 && k >= 2 && total > 0) {
    const double q = total / static_cast<double>(k);
    // A method other than the two named rounds up. With a multiple of 500, 12200 is 24.4 steps:
    // down and nearest give 12000 and a rounding of -200, up gives 12500 and +300.
    const double bulat = profil.metode_pembulatan == "ke_bawah"   ? std::floor(q)
                         : profil.metode_pembulatan == "terdekat" ? std::round(q)
                                                                  : std::ceil(q);
    t.total_netto = bulat * static_cast<double>(k);
    t.pembulatan = uang::sen(t.total_netto - total);
  }
  return t;
}

std::optional<std::string> pesan_drift_pembulatan(const model::SimpanPenjualanRequest& req,
                                                  const model::TotalPenjualan& total) {
  if (!req.pembulatan) return std::nullopt;
  const double selisih = std::abs(*req.pembulatan - total.pembulatan);
  // A difference of exactly 1 stays silent. The result is only a text; the sale goes on with the
  // rounding computed here.
  if (!(selisih > 1.0)) return std::nullopt;
  return fmt::format("⚠️ Drift pembulatan terdeteksi! Frontend: {:.2f}, Backend: {:.2f}, Selisih: {:.2f}",
                     *req.pembulatan, total.pembulatan, selisih);
}

// A credit sale is only checked and returns the split untouched. A paid one is split so that the
// parts make up the net total: for 100000 with 60000 non-cash and 50000 cash, the cash part is
// 40000 and the change 10000.
Hasil<model::PembayaranPenjualan> cek_pembayaran_penjualan(const model::SimpanPenjualanRequest& req, bool tempo,
                                                           double total_netto,
                                                           const std::optional<model::PlafonPelangganRow>& pelanggan) {
  model::PembayaranPenjualan p;
  if (tempo) {
    if (!req.id_pelanggan) return ditolak("Pelanggan wajib dipilih untuk transaksi tempo / piutang");
    if (!pelanggan) return ditolak("Data pelanggan tidak ditemukan");
    // A limit of 0 or less means no limit check. Reaching the limit exactly is accepted: 900000
    // owed plus a sale of 100000 fits 1000000.
    if (pelanggan->plafon > 0 && uang::sen(pelanggan->sisa + total_netto) > pelanggan->plafon)
      return ditolak(fmt::format("Batas limit piutang terlampaui! Plafon: Rp {}, Sisa Piutang Saat Ini: Rp {}",
                                 angka_pesan(pelanggan->plafon), angka_pesan(pelanggan->sisa)));
    return p;
  }
  const double tunai = uang::sen(req.nominal_tunai);
  // Capped at the total, so a non-cash surplus gives no change; change comes from cash alone.
  p.bagian_non_tunai = std::max(0.0, std::min(uang::sen(req.nominal_non_tunai), total_netto));
  const double dibayar = uang::sen(tunai + p.bagian_non_tunai);
  // Tolerates a shortfall of about one cent.
  if (dibayar < total_netto - 0.01)
    return ditolak(fmt::format("Jumlah pembayaran kurang (Total: Rp {}, Dibayar: Rp {})", angka_pesan(total_netto),
                               angka_pesan(dibayar)));
  p.bagian_tunai = std::max(0.0, uang::sen(total_netto - p.bagian_non_tunai));
  p.nominal_kembali = std::max(0.0, uang::sen(tunai - p.bagian_tunai));
  return p;
}

double diskon_penjualan(const model::SimpanPenjualanRequest& req) { return uang::sen(req.diskon_nominal); }
double biaya_resep_penjualan(const model::SimpanPenjualanRequest& req) { return uang::sen(req.biaya_resep_embalase); }

std::string metode_non_tunai_jurnal(const model::SimpanPenjualanRequest& req) {
  // Only an absent id falls back; an empty one is passed on as sent.
  return req.metode_non_tunai.value_or("qris_bca");
}

// Debits and credits come from the same rounded figures. With VAT included, gross 120000, discount
// 9000 and VAT 11000, the debits are 111000 received and 9000 discount, the credits 109000 revenue
// and 11000 VAT, 120000 on each side.
Hasil<model::JurnalBaru> susun_jurnal_penjualan(const DataJurnalPenjualan& d, const model::PemetaanAkun& pemetaan,
                                                const MetodeJurnal& metode) {
  auto akun = [&](std::string_view kunci) { return model::akun_untuk(pemetaan, kunci); };
  model::JurnalBaru j;
  j.nomor_bukti = d.nomor_nota;
  j.keterangan = fmt::format("PENJUALAN OBAT NOTA {}, OLEH {}", d.nomor_nota, d.id_pengguna);
  j.id_pengguna = d.id_pengguna;
  auto debet = [&](std::string kode, double n) { j.items.push_back({std::move(kode), n, 0.0}); };
  auto kredit = [&](std::string kode, double n) { j.items.push_back({std::move(kode), 0.0, n}); };

  if (d.tempo) {
    debet(metode.tempo ? metode.tempo->kode_akun : akun("piutang_usaha"), d.total.total_netto);
  } else {
    if (d.bayar.bagian_tunai > 0) debet(akun("kas_laci_kasir"), d.bayar.bagian_tunai);
    if (d.bayar.bagian_non_tunai > 0) {
      std::string kode = akun("bank_utama");
      // The mapped bank account serves when no row was found for the method; a found row brings
      // its own account, provided it is active.
      if (metode.non_tunai) {
        if (metode.non_tunai->status_aktif == 0)
          return ditolak(fmt::format(
              "Metode pembayaran '{}' sedang dinonaktifkan. Silakan pilih metode pembayaran lain.",
              metode.non_tunai->nama_metode));
        kode = metode.non_tunai->kode_akun;
      }
      debet(std::move(kode), d.bayar.bagian_non_tunai);
    }
  }
  const double diskon = diskon_penjualan(d.req);
  if (diskon > 0) debet(akun("diskon_penjualan"), diskon);

  const bool resep = d.req.jenis_penjualan && *d.req.jenis_penjualan == "resep";
  // With "include" the VAT sits inside the gross and is taken out of the revenue; with "exclude"
  // it came on top, so the gross is all revenue. The discount is not deducted here, since it has
  // its own debit above.
  const double pendapatan = d.total.tipe_ppn == "include"
                                ? std::max(0.0, uang::sen(d.total.total_bruto - d.total.ppn_nominal))
                                : d.total.total_bruto;
  kredit(akun(resep ? "pendapatan_jual_resep" : "pendapatan_jual_bebas"), pendapatan);
  const double biaya = biaya_resep_penjualan(d.req);
  if (biaya > 0) kredit(akun("pendapatan_jasa_racik"), biaya);
  if (d.total.ppn_nominal > 0) kredit(akun("ppn_keluaran"), d.total.ppn_nominal);
  // Rounding up is income and rounding down an expense, entered as a positive debit; the small
  // margin leaves out a rounding of zero.
  if (d.total.pembulatan > 0.0001) kredit(akun("pendapatan_pembulatan"), d.total.pembulatan);
  else if (d.total.pembulatan < -0.0001) debet(akun("beban_pembulatan"), -d.total.pembulatan);
  // An equal debit and credit, so the cost does not disturb the balance of the sale's other lines.
  if (d.total_hpp > 0) {
    debet(akun("hpp_obat"), d.total_hpp);
    kredit(akun("persediaan_obat"), d.total_hpp);
  }
  return j;
}

}  // namespace zenvaro::service

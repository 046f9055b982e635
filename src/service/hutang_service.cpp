/*
 * Lists payables and records payments against a supplier's receipt. bayar_hutang cleans and checks
 * the request, then simpan_pembayaran_hutang runs simpan inside one transaction, where the payment
 * row, the receipt's status and the journal entry are written together. The status rule is passed
 * in as a function pointer, so another caller can bring its own. Amounts are doubles, so
 * comparisons allow a tolerance instead of testing for equality.
 */
#include "service/hutang_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "model/penerimaan.hpp"
#include "repository/hutang_repository.hpp"
#include "service/jurnal_service.hpp"
#include "service/keuangan_service.hpp"
#include "util/text.hpp"
#include "util/uang.hpp"

namespace zenvaro::service {

namespace {

inline constexpr std::string_view kTargetHutang = "zenvaro::service::hutang_service";

// Cents are compared after the binary noise of a difference is dropped (seven decimals),
// so that 0.01 above what is left reads as 0.01.
double selisih(double a, double b) { return uang::bulatkan(a - b, 7); }

// One attempt, at READ COMMITTED: every read after the receipt's lock sees every payment
// committed before it.
Hasil<std::string> simpan(db::Transaction& tx, const PembayaranHutang& b, AturanStatusHutang aturan) {
  // Checked before the receipt is locked, so a bad account is refused without holding up other
  // payments of that receipt.
  ZV_TRY(const std::string akun_kas, akun_aktif_permintaan(tx, b.kode_akun_kas));

  // Payments of one receipt queue up here. With 100 left and two payments of 80 at once, the
  // second waits, then finds 20 left and is refused.
  ZV_TRY(const auto terima, repository::kunci_penerimaan_hutang(tx, b.nomor_penerimaan));
  if (!terima) return tidak_ditemukan(pesan_faktur_penerimaan_tidak_ditemukan(b.nomor_penerimaan));
  // The stored number is the key for everything written below; the messages repeat the number as
  // requested.
  const std::string& nomor = terima->nomor_penerimaan;  // as stored
  const std::string& faktur = terima->nomor_faktur_supplier;
  if (terima->status_pembayaran == model::kBayarLunas)
    return ditolak(fmt::format("Hutang untuk faktur {} ({}) sudah lunas sebelumnya", b.nomor_penerimaan, faktur));

  ZV_TRY(const double dibayar, repository::total_dibayar_hutang(tx, nomor));
  // Rounded to cents, and never negative even if more than the total was paid.
  const double sisa = std::max(0.0, uang::sen(terima->total_netto - dibayar));
  // As sisa is in whole cents, this means zero. It is reached when the payments cover the total
  // but the status was never set to match, so the status is corrected here.
  if (sisa <= 0.001) {
    ZV_TRY_VOID(repository::setel_status_pembayaran(tx, nomor, model::kBayarLunas));
    ZV_TRY_VOID(tx.commit());  // the status stays, the payment is refused
    return ditolak(fmt::format("Hutang untuk faktur {} ({}) sudah lunas", b.nomor_penerimaan, faktur));
  }
  // With 100.00 left and 100.01 offered, the raw difference is slightly above 0.01; selisih makes
  // it 0.01 and the payment passes. 100.02 is refused.
  if (selisih(b.nominal_bayar, sisa) > 0.01)
    return ditolak(fmt::format("Nominal pembayaran (Rp {}) melebihi sisa hutang (Rp {})",
                               text::dua_desimal(b.nominal_bayar), text::dua_desimal(sisa)));

  // The same number goes on the payment row and the journal entry and ties the two together.
  ZV_TRY(std::string nomor_bayar, nomor_mutasi_baru(model::kAwalanBayarHutang));
  ZV_TRY_VOID(repository::simpan_pembayaran_hutang(
      tx, {.nomor_bayar = nomor_bayar,
           .nomor_penerimaan = nomor,
           .nominal_bayar = b.nominal_bayar,
           .kode_akun_kas = akun_kas,
           .id_pengguna = b.id_pengguna,
           .catatan = b.catatan ? std::optional<std::string_view>(*b.catatan) : std::nullopt}));
  // dibayar was summed before the new row was saved, so this payment is added here. With a total
  // of 300 and 100 paid, paying 200 settles the receipt under the default rule, and paying 50
  // leaves it partly paid.
  const std::string_view status = aturan(terima->total_netto, dibayar + b.nominal_bayar);
  ZV_TRY_VOID(repository::setel_status_pembayaran(tx, nomor, status));

  ZV_TRY_VOID(posting_jurnal(
      tx, model::jurnal_dua_akun(nomor_bayar,
                                 fmt::format("PEMBAYARAN HUTANG FAKTUR PBF {} ({}) [{}]", b.nomor_penerimaan, faktur,
                                             status == model::kBayarLunas ? "LUNAS" : "CICILAN"),
                                 std::string(b.id_pengguna), std::string(model::kAkunHutangUsaha), akun_kas,
                                 b.nominal_bayar)));
  return nomor_bayar;
}

}  // namespace

std::string pesan_faktur_penerimaan_tidak_ditemukan(std::string_view nomor_penerimaan) {
  return fmt::format("Faktur penerimaan {} tidak ditemukan", nomor_penerimaan);
}

// For a total of 250.00, 249.99 paid counts as settled and 249.98 does not. Paying too much gives
// a negative difference and also counts as settled.
std::string_view hitung_status_pembayaran_hutang(double total_netto, double total_dibayar_baru) {
  return selisih(total_netto, total_dibayar_baru) <= 0.01 ? model::kBayarLunas : model::kBayarSebagian;
}

Hasil<std::vector<model::HutangRow>> daftar_hutang(const db::Pool& pool) { return repository::daftar_hutang(pool); }

Hasil<std::vector<model::RiwayatBayarHutangRow>> daftar_riwayat_bayar_hutang(const db::Pool& pool,
                                                                            std::string_view nomor_penerimaan) {
  return repository::daftar_riwayat_bayar_hutang(pool, text::trim(nomor_penerimaan));
}

Hasil<std::string> bayar_hutang(const db::Pool& pool, std::string_view id_pengguna,
                                const model::BayarHutangRequest& req) {
  const std::string_view nomor = text::trim(req.nomor_penerimaan);
  if (nomor.empty()) return ditolak("Nomor transaksi penerimaan/faktur tidak boleh kosong");
  // Rounded before the test, so 0.004 becomes 0 and is refused.
  const double nominal_bayar = uang::sen(req.nominal_bayar);
  // Written as a negation so that NaN, for which every comparison is false, is refused too.
  if (!(nominal_bayar > 0)) return ditolak("Nominal pembayaran harus lebih besar dari Rp 0");
  const std::string_view kode = text::trim(req.kode_akun_kas);
  if (kode.empty()) return ditolak("Akun kas/bank sumber pembayaran wajib dipilih");
  // The views point into req and id_pengguna, which is fine because the payment is finished before
  // this call returns.
  return simpan_pembayaran_hutang(pool,
                                  {.nomor_penerimaan = nomor,
                                   .nominal_bayar = nominal_bayar,
                                   .kode_akun_kas = kode,
                                   .id_pengguna = id_pengguna,
                                   .catatan = text::trim_opsional(req.catatan)},
                                  &hitung_status_pembayaran_hutang);
}

Hasil<std::string> simpan_pembayaran_hutang(const db::Pool& pool, const PembayaranHutang& bayar,
                                            AturanStatusHutang aturan) {
  return db::dalam_transaksi(
      pool, [&](db::Transaction& tx) { return simpan(tx, bayar, aturan); },
      {.target = kTargetHutang, .isolasi = db::Isolasi::ReadCommitted});
}

}  // namespace zenvaro::service

// Payables: the open payables, the payments of one receipt, and a payment with its
// journal entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/hutang.hpp"
#include "service/hasil.hpp"

namespace zenvaro::service {

// "Faktur penerimaan {} tidak ditemukan"
std::string pesan_faktur_penerimaan_tidak_ditemukan(std::string_view nomor_penerimaan);

// "lunas" once what will have been paid reaches the net total less 0.01, else "sebagian".
std::string_view hitung_status_pembayaran_hutang(double total_netto, double total_dibayar_baru);
using AturanStatusHutang = std::string_view (*)(double total_netto, double total_dibayar_baru);

Hasil<std::vector<model::HutangRow>> daftar_hutang(const db::Pool& pool);
// The number trimmed; no other check.
Hasil<std::vector<model::RiwayatBayarHutangRow>> daftar_riwayat_bayar_hutang(const db::Pool& pool,
                                                                            std::string_view nomor_penerimaan);

// Checks the request (receipt number, amount above 0, account code, in that order, before
// any database work), trims its texts and records the payment; returns its BYR-HUT- number.
Hasil<std::string> bayar_hutang(const db::Pool& pool, std::string_view id_pengguna,
                                const model::BayarHutangRequest& req);

// What bayar_hutang hands on: texts trimmed, the note absent when blank.
struct PembayaranHutang {
  std::string_view nomor_penerimaan;
  double nominal_bayar = 0;  // to the cent
  std::string_view kode_akun_kas;
  std::string_view id_pengguna;
  std::optional<std::string> catatan;
};

// One transaction: the account (an active one, share-locked), the receipt locked, the
// refusals of a paid-off receipt and of an overpayment, the payment row, the receipt's
// new status by `aturan`, the journal entry. A receipt with nothing left is set "lunas"
// and that is committed before the refusal is returned.
Hasil<std::string> simpan_pembayaran_hutang(const db::Pool& pool, const PembayaranHutang& bayar,
                                            AturanStatusHutang aturan);

}  // namespace zenvaro::service

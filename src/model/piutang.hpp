// Receivables of credit sales and the payments collected on them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/columns.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

// Body of POST /api/keuangan/piutang/bayar.
struct BayarPiutangRequest {
  std::string nomor_nota;
  double nominal_bayar = 0;
  std::string kode_akun_kas;
  std::optional<std::string> catatan;
};
ZV_DESCRIBE_STRUCT(BayarPiutangRequest, nomor_nota, nominal_bayar, kode_akun_kas, catatan)

struct BayarPiutangResponse {
  std::string nomor_bayar;
  std::string_view pesan;
  bool success = true;
};
ZV_DESCRIBE_STRUCT(BayarPiutangResponse, nomor_bayar, pesan, success)

// One receivable of the list. sisa_piutang is the total less the payments and the
// returns set against it; it is 0 or below once settled.
struct PiutangRow {
  std::string nomor_nota;
  std::string tanggal_waktu;  // "%Y-%m-%d %H:%i"
  std::string nama_pelanggan;
  db::Angka total_piutang;
  db::Angka sudah_bayar;
  db::Angka sisa_piutang;
  std::optional<std::string> tanggal_jatuh_tempo;  // "%Y-%m-%d"
  std::string status_pembayaran;
};
ZV_DESCRIBE_STRUCT(PiutangRow, nomor_nota, tanggal_waktu, nama_pelanggan, total_piutang, sudah_bayar, sisa_piutang,
                   tanggal_jatuh_tempo, status_pembayaran)

// The sale a payment is for, read with its lock; its number as stored.
struct NotaPiutang {
  std::string nomor_nota;
  std::optional<std::string> id_pelanggan;
  db::Angka total_netto;
  std::string status_pembayaran;
};
ZV_DESCRIBE_STRUCT(NotaPiutang, nomor_nota, id_pelanggan, total_netto, status_pembayaran)

// What a sale's receivable has been lowered by so far.
struct PelunasanNota {
  db::Angka sudah_bayar;    // payments
  db::Angka potong_retur;   // returns set against it
};
ZV_DESCRIBE_STRUCT(PelunasanNota, sudah_bayar, potong_retur)

// A payment row as the payment writes it.
struct PembayaranPiutangBaru {
  std::string_view nomor_bayar;
  std::string_view nomor_nota;
  double nominal_bayar = 0;
  std::string_view kode_akun_kas;
  std::string_view id_pengguna;
  const std::optional<std::string>& catatan;
};

}  // namespace zenvaro::model

// Read-only lists over the sales and their returns: the history page, the newest
// returns and the dashboard's figures of the last days.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/columns.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

// One sale in the history list. The customer's id may be absent while the name is a plain string,
// so a row always carries some text for the name. The sale's own amounts sit beside what its
// returns took, so total_netto and total_retur have to be read together to see what is left of a
// sale.
struct RiwayatPenjualanRow {
  std::string nomor_nota;
  std::string tanggal_waktu;  // "%Y-%m-%d %H:%i:%s"
  std::optional<std::string> id_pelanggan;
  std::string nama_pelanggan;
  std::string jenis_penjualan;
  std::string metode_pembayaran;
  db::Angka total_bruto;
  db::Angka diskon_nominal;
  db::Angka ppn_nominal;
  db::Angka pembulatan;
  db::Angka total_netto;
  db::Angka total_retur;
  std::string status_retur;
  std::string status_pembayaran;
  std::optional<std::string> foto_resep_url;
  std::optional<std::string> nama_kasir;
};
ZV_DESCRIBE_STRUCT(RiwayatPenjualanRow, nomor_nota, tanggal_waktu, id_pelanggan, nama_pelanggan, jenis_penjualan,
                   metode_pembayaran, total_bruto, diskon_nominal, ppn_nominal, pembulatan, total_netto, total_retur,
                   status_retur, status_pembayaran, foto_resep_url, nama_kasir)

struct ReturPenjualanRow {
  std::string nomor_retur_jual;
  std::string tanggal_waktu;  // "%Y-%m-%d %H:%i"
  std::string nomor_nota;
  db::Angka total_retur;
  std::string metode_pengembalian;
  std::string alasan;
  std::optional<std::string> nama_petugas;
};
ZV_DESCRIBE_STRUCT(ReturPenjualanRow, nomor_retur_jual, tanggal_waktu, nomor_nota, total_retur, metode_pengembalian,
                   alasan, nama_petugas)

struct PenjualanHarianRow {
  std::string tanggal;  // "%Y-%m-%d"
  std::int64_t jumlah_transaksi = 0;
  db::Angka total_omset;
};
ZV_DESCRIBE_STRUCT(PenjualanHarianRow, tanggal, jumlah_transaksi, total_omset)

struct TopObatRow {
  std::string id_obat;
  std::string nama_obat;
  db::Angka total_terjual;
  std::int64_t jumlah_transaksi = 0;
  db::Angka total_omset;
};
ZV_DESCRIBE_STRUCT(TopObatRow, id_obat, nama_obat, total_terjual, jumlah_transaksi, total_omset)

}  // namespace zenvaro::model

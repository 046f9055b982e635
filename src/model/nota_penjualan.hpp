// The receipt of a stored sale, as the front end reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/columns.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

// One line of the receipt, with room for one unit and one batch.
struct ItemNotaResponse {
  std::string id_obat;
  std::string nama_obat;
  std::int32_t id_satuan = 0;
  std::string nama_satuan;
  std::int32_t id_batch = 0;
  std::string nomor_batch;
  // Starts at 0, whereas SatuanObatResponse starts its factor at 1, so it must be filled before
  // anything divides by it.
  std::int32_t faktor_kali = 0;
  db::Angka jumlah;
  db::Angka jumlah_diretur;
  // Held as a value of its own: nothing here derives it, so code that changes jumlah or
  // jumlah_diretur must set it as well.
  db::Angka sisa_dapat_diretur;
  db::Angka harga_satuan;
  db::Angka diskon_persen;
  db::Angka subtotal;
  std::optional<std::string> aturan_pakai;
  // This and nama_racikan are separate optionals, so the type allows one without the other; check
  // each before reading it.
  std::optional<std::string> id_racikan;
  std::optional<std::string> nama_racikan;
};
ZV_DESCRIBE_STRUCT(ItemNotaResponse, id_obat, nama_obat, id_satuan, nama_satuan, id_batch, nomor_batch, faktor_kali,
                   jumlah, jumlah_diretur, sisa_dapat_diretur, harga_satuan, diskon_persen, subtotal, aturan_pakai,
                   id_racikan, nama_racikan)

struct NotaPenjualanResponse {
  std::string nomor_nota;
  std::string tanggal_waktu;
  std::string nama_pelanggan;
  std::optional<std::string> nama_pasien;
  std::optional<std::string> nama_dokter;
  std::optional<std::string> sip_dokter;
  std::optional<std::string> nomor_resep;
  std::optional<std::string> nik_pasien;
  std::optional<std::string> foto_resep_url;
  std::string jenis_penjualan;
  std::string metode_pembayaran;
  db::Angka nominal_tunai;
  db::Angka nominal_non_tunai;
  std::optional<std::string> metode_non_tunai;
  db::Angka total_bruto;
  db::Angka diskon_nominal;
  db::Angka biaya_resep;
  std::string tipe_ppn;
  db::Angka dpp_nominal;
  db::Angka ppn_nominal;
  db::Angka pembulatan;
  // No total is recomputed from its parts in this struct; altering a discount or a tax amount
  // leaves this one as it was.
  db::Angka total_netto;
  db::Angka nominal_bayar;
  db::Angka nominal_kembali;
  db::Angka total_retur;
  std::string status_retur;
  std::string status_pembayaran;
  std::optional<std::string> nama_kasir;
  // Owned by value, so copying a receipt copies every line; pass it by reference or move it.
  std::vector<ItemNotaResponse> items;
};
ZV_DESCRIBE_STRUCT(NotaPenjualanResponse, nomor_nota, tanggal_waktu, nama_pelanggan, nama_pasien, nama_dokter,
                   sip_dokter, nomor_resep, nik_pasien, foto_resep_url, jenis_penjualan, metode_pembayaran,
                   nominal_tunai, nominal_non_tunai, metode_non_tunai, total_bruto, diskon_nominal, biaya_resep,
                   tipe_ppn, dpp_nominal, ppn_nominal, pembulatan, total_netto, nominal_bayar, nominal_kembali,
                   total_retur, status_retur, status_pembayaran, nama_kasir, items)

}  // namespace zenvaro::model

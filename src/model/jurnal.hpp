// The journal: an entry as callers hand it to the posting, the account mapping, and the
// rows of the journal list and the ledger.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/columns.hpp"
#include "util/describe.hpp"

namespace zenvaro::model {

struct ItemJurnal {
  std::string kode_akun;
  double debet = 0;
  double kredit = 0;
};

struct JurnalBaru {
  std::string nomor_bukti;
  std::string keterangan;
  std::string id_pengguna;
  std::vector<ItemJurnal> items;  // stored in this order
};

// An entry of two lines: `debet` debited and `kredit` credited with the same amount.
JurnalBaru jurnal_dua_akun(std::string nomor_bukti, std::string keterangan, std::string id_pengguna, std::string debet,
                           std::string kredit, double nominal);

// Transaction key -> account code, from pemetaan_akun (a later row of a key wins).
using PemetaanAkun = std::map<std::string, std::string, std::less<>>;

struct KodeAkunBawaan {
  std::string_view kunci_transaksi;
  std::string_view kode_akun;
};
// The built-in account of every transaction key, used when the mapping lacks the key.
inline constexpr std::array<KodeAkunBawaan, 14> kode_akun_bawaan{{
    {"kas_laci_kasir", "111010"},
    {"bank_utama", "112010"},
    {"piutang_usaha", "113010"},
    {"persediaan_obat", "114010"},
    {"ppn_keluaran", "213010"},
    {"pendapatan_jual_bebas", "410010"},
    {"pendapatan_jual_resep", "410020"},
    {"pendapatan_jasa_racik", "410030"},
    {"diskon_penjualan", "410040"},
    {"pendapatan_pembulatan", "420030"},
    {"selisih_kas_lebih", "420040"},
    {"hpp_obat", "510010"},
    {"beban_pembulatan", "520020"},
    {"selisih_kas_kurang", "520030"},
}};

// The mapped code of the key, unchanged, or else its built-in code (empty for a key
// outside the table). Keys compare exactly, letter case included.
std::string akun_untuk(const PemetaanAkun& pemetaan, std::string_view kunci_transaksi);

// One line of the journal list with its entry's header and its account's name.
struct JurnalUmumRow {
  std::optional<std::string> nomor_jurnal;
  std::optional<std::string> tanggal;
  std::optional<std::string> keterangan;
  std::optional<std::string> nomor_bukti;
  std::optional<std::string> id_pengguna;
  std::optional<std::string> kode_akun;
  std::optional<std::string> nama_akun;
  db::Angka debet;
  db::Angka kredit;
};
ZV_DESCRIBE_STRUCT(JurnalUmumRow, nomor_jurnal, tanggal, keterangan, nomor_bukti, id_pengguna, kode_akun, nama_akun,
                   debet, kredit)

// Query of GET /api/keuangan/buku-besar; absent dates are the first of the local month
// and the local today.
struct BukuBesarQuery {
  std::string kode_akun;
  std::optional<std::string> tgl_awal;
  std::optional<std::string> tgl_akhir;
};
ZV_DESCRIBE_STRUCT(BukuBesarQuery, kode_akun, tgl_awal, tgl_akhir)

// One line of an account's ledger.
struct BukuBesarRow {
  std::optional<std::string> tanggal;
  std::optional<std::string> nomor_bukti;
  std::optional<std::string> keterangan;
  db::Angka debet;
  db::Angka kredit;
};
ZV_DESCRIBE_STRUCT(BukuBesarRow, tanggal, nomor_bukti, keterangan, debet, kredit)

}  // namespace zenvaro::model

// The journal: posting an entry, the account mapping and the ledger's query.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/columns.hpp"
#include "db/database.hpp"
#include "model/jurnal.hpp"
#include "util/describe.hpp"

namespace zenvaro::repository {

// Posts one balanced entry on the caller's transaction and returns its JR- number.
// Refused before any statement when |total debit - total credit| > 0.05 (every line
// counted); a line is stored only when its debit or credit is above 0. Never commits,
// rolls back or logs: on any failure the caller abandons its transaction. Call it as
// the last step before commit (its number lock comes last).
db::Result<std::string> posting_jurnal(db::Transaction& tx, const model::JurnalBaru& jurnal);

// The refusal text of an unbalanced entry, or nothing when it balances.
std::optional<std::string> cek_keseimbangan(const model::JurnalBaru& jurnal);

// Transaction key -> account code, from pemetaan_akun (a later row of a key wins).
using PemetaanAkun = std::map<std::string, std::string, std::less<>>;

// Read before the operation's transaction (on the pool) or on the transaction itself,
// never holding two connections.
db::Result<PemetaanAkun> ambil_pemetaan_akun(db::Executor sql);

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

// The numbers of every entry of that evidence number. A plain read: callers hold the
// evidence number's lock, taken before their first read, so it sees every committed entry.
db::Result<std::vector<std::string>> nomor_jurnal_dengan_bukti(db::Transaction& tx, std::string_view nomor_bukti);
// Deletes an entry: its lines, then its header.
db::Result<void> hapus_jurnal(db::Transaction& tx, std::string_view nomor_jurnal);

// One line of an account's ledger.
struct BukuBesarRow {
  std::optional<std::string> tanggal;
  std::optional<std::string> nomor_bukti;
  std::optional<std::string> keterangan;
  db::Angka debet;
  db::Angka kredit;
};
ZV_DESCRIBE_STRUCT(BukuBesarRow, tanggal, nomor_bukti, keterangan, debet, kredit)

// The lines of the account whose entry's date lies in [tgl_awal, tgl_akhir], by date,
// time and line.
db::Result<std::vector<BukuBesarRow>> buku_besar(db::Executor sql, std::string_view kode_akun,
                                                 std::string_view tgl_awal, std::string_view tgl_akhir);

}  // namespace zenvaro::repository

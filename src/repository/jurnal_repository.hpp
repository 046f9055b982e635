// The journal's statements: a posted entry's rows, the account mapping, the ledger's query.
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

// The header of a posted entry, dated by the database's clock.
db::Result<void> simpan_header_jurnal(db::Transaction& tx, std::string_view nomor_jurnal, const model::JurnalBaru& jurnal);
// One line of a posted entry.
db::Result<void> simpan_detail_jurnal(db::Transaction& tx, std::string_view nomor_jurnal, const model::ItemJurnal& item);

// Read before the operation's transaction (on the pool) or on the transaction itself,
// never holding two connections.
db::Result<model::PemetaanAkun> ambil_pemetaan_akun(db::Executor sql);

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

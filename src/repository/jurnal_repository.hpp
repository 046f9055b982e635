// The journal's statements: a posted entry's rows and their removal, the account
// mapping, the journal list and the ledger.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "model/jurnal.hpp"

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
// The ids of an entry's lines, by a plain read under the same lock as above.
db::Result<std::vector<std::int64_t>> id_detail_jurnal(db::Transaction& tx, std::string_view nomor_jurnal);
// One line, by its primary key.
db::Result<void> hapus_detail_jurnal(db::Transaction& tx, std::int64_t id_detail);
// An entry's header, by its primary key.
db::Result<void> hapus_header_jurnal(db::Transaction& tx, std::string_view nomor_jurnal);

// The newest `batas` journal lines with their headers and account names.
db::Result<std::vector<model::JurnalUmumRow>> daftar_jurnal(db::Executor sql, std::int64_t batas);

// The lines of the account whose entry's date lies in [tgl_awal, tgl_akhir], by date,
// time and line.
db::Result<std::vector<model::BukuBesarRow>> buku_besar(db::Executor sql, std::string_view kode_akun,
                                                        std::string_view tgl_awal, std::string_view tgl_akhir);

}  // namespace zenvaro::repository

// Document numbers: "{awalan}{pemisah}{urutan}", the sequence counted per prefix and
// written with at least four digits (JR-20261226-0001, SP-NAR/202612/0003, ...-10000).
//
//   db::dalam_transaksi(pool, [&](db::Transaction& tx) -> Hasil<std::string> {
//     ... lock drug, batch and counterpart rows ...
//     ZV_TRY(auto nomor, repository::buat_nomor_dokumen(tx, JenisDokumen::NotaPenjualan,
//                                                       repository::awalan_harian("NOT-")));
//     ... insert the document, post the journal last; the runner commits ...
//
// The number is drawn inside the caller's transaction under a lock on the prefix's row
// of `kunci_nomor_dokumen`: writers of one prefix wait for each other until commit or
// rollback, writers of other prefixes never wait. Draw it after the rows the operation
// locks and before the journal posting (which draws its own number last).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/database.hpp"

namespace zenvaro::repository {

// Every numbered document: its table and its number column (the table's primary key).
enum class JenisDokumen : std::uint8_t {
  Jurnal,          // jurnal.nomor_jurnal               "JR-%Y%m%d-"
  NotaPenjualan,   // penjualan.nomor_nota              "NOT-%Y%m%d-"
  ReturPenjualan,  // retur_penjualan.nomor_retur_jual  "RJ-%Y%m%d-"
  StokOpname,      // stok_opname.nomor_opname          "SOP-%Y%m%d-"
  Penerimaan,      // penerimaan.nomor_penerimaan       "TRM-%Y%m%d-"
  SuratPesanan,    // surat_pesanan.nomor_sp            "SP-XXX/%Y%m/"
};

// "{awalan}%Y%m%d" of the process's local date: awalan_harian("JR-") -> "JR-20261226".
std::string awalan_harian(std::string_view awalan);
// "{awalan}/%Y%m" of the process's local date: awalan_bulanan("SP-NAR") -> "SP-NAR/202612".
std::string awalan_bulanan(std::string_view awalan);

// The next number of the prefix (which carries its date part, see above): the prefix,
// the kind's separator ("-", or "/" for purchase orders) and one more than the highest
// sequence stored under that prefix, at least four digits. Locks the prefix until the
// transaction ends.
db::Result<std::string> buat_nomor_dokumen(db::Transaction& tx, JenisDokumen jenis,
                                           std::string_view awalan_dengan_tanggal);

// Takes only the lock of a prefix that numbers nothing ("SALDO-AWAL-2026"): writers
// that take it for the same text run one after the other.
db::Result<void> kunci_awalan(db::Transaction& tx, std::string_view awalan);

}  // namespace zenvaro::repository

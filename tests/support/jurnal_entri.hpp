// The journal entry of one document on a test database, as one text to compare:
//
//   EXPECT_EQ(zenvaro::testing::entri_jurnal(*db, nomor),
//             "FAKTUR PBF F-001 - PBF-01 | USR-GUDANG | 114010,50.00,0.00 / 211010,0.00,50.00");
#pragma once

#include <string>

#include "support/test_db.hpp"

namespace zenvaro::testing {

// "keterangan | id_pengguna | kode,debet,kredit / ..." of the entry whose nomor_bukti is
// given, its lines in their order; empty when there is none.
std::string entri_jurnal(TestDatabase& db, const std::string& nomor_bukti);

// Only its lines, "kode,debet,kredit / ..."; empty when there is none.
std::string baris_jurnal(TestDatabase& db, const std::string& nomor_bukti);

// How many stored entries have no line or debits that differ from their credits, "0"
// when every entry balances to the cent.
std::string jurnal_tidak_seimbang(TestDatabase& db);

}  // namespace zenvaro::testing

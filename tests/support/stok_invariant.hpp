// The stock invariant, checked on a test database after every scenario that moves stock:
// a drug's stok_sekarang is the sum of sisa_stok over its batches that count ("aktif",
// status_aktif 1), and its newest card row, unless a sale's, carries that total.
//
//   EXPECT_EQ(zenvaro::testing::stok_tidak_konsisten(*db), "");
#pragma once

#include <string>

#include "support/test_db.hpp"

namespace zenvaro::testing {

// One line per drug that breaks the invariant ("OB1: stok 60.00, batch 100.00, kartu 60.00"),
// empty when every drug keeps it.
std::string stok_tidak_konsisten(TestDatabase& db);

}  // namespace zenvaro::testing

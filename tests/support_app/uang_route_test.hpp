// What the route tests of money writes share: one-value queries, the journal entry of an
// evidence number as text, a posting made to fail, a credit sale, and the texts of the
// database that no answer may carry.
//
//   class PiutangRoutes : public zenvaro::testing::UangRouteTest {};
//   EXPECT_EQ(baris_jurnal("BYR-PIU-..."), "111010,500.00,0.00 / 113010,0.00,500.00");
#pragma once

#include <string>

#include "support/jurnal_entri.hpp"
#include "support_app/route_test.hpp"

namespace zenvaro::testing {

class UangRouteTest : public RouteTest {
 protected:
  std::string q(const std::string& sql) { return db->query_value(sql); }

  // The entry of an evidence number and its lines (support/jurnal_entri.hpp).
  std::string entri_jurnal(const std::string& nomor_bukti) { return testing::entri_jurnal(*db, nomor_bukti); }
  std::string baris_jurnal(const std::string& nomor_bukti) { return testing::baris_jurnal(*db, nomor_bukti); }
  std::string entri_tidak_seimbang() { return testing::jurnal_tidak_seimbang(*db); }

  // A trigger that refuses every journal line of the account: the posting fails last.
  void tolak_baris_jurnal(const std::string& kode_akun);
  void izinkan_baris_jurnal();

  // A credit sale row of the customer (or none), with its total and due date.
  void jual_tempo(const std::string& nota, double total, const std::string& pelanggan = "PLG-1",
                  const std::string& nama_pasien = "", const std::string& jatuh_tempo = "2027-01-31");
};

// Texts of the database (deadlocks, lock waits, duplicate keys) that a user must never see.
bool teks_database(const std::string& s);

}  // namespace zenvaro::testing

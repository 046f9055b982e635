#include "support_app/uang_route_test.hpp"

#include <fmt/format.h>

namespace zenvaro::testing {

void UangRouteTest::tolak_baris_jurnal(const std::string& kode_akun) {
  db->exec(fmt::format("CREATE TRIGGER tolak_baris_jurnal BEFORE INSERT ON detail_jurnal FOR EACH ROW "
                       "IF NEW.kode_akun = '{}' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'baris jurnal ditolak'; "
                       "END IF",
                       kode_akun));
}

void UangRouteTest::izinkan_baris_jurnal() { db->exec("DROP TRIGGER IF EXISTS tolak_baris_jurnal"); }

void UangRouteTest::jual_tempo(const std::string& nota, double total, const std::string& pelanggan,
                               const std::string& nama_pasien, const std::string& jatuh_tempo) {
  db->exec(fmt::format(
      "INSERT INTO penjualan (nomor_nota, tanggal_waktu, id_pelanggan, id_jenis_harga, jenis_penjualan, nama_pasien, "
      "metode_pembayaran, tipe_ppn, id_pengguna, total_bruto, total_netto, status_pembayaran, tanggal_jatuh_tempo) "
      "VALUES ('{}', NOW(), {}, 'UMUM', 'bebas', '{}', 'tempo', 'non_ppn', 'USR-KASIR', {}, {}, 'belum_lunas', {})",
      nota, pelanggan.empty() ? "NULL" : "'" + pelanggan + "'", nama_pasien, total, total,
      jatuh_tempo.empty() ? "NULL" : "'" + jatuh_tempo + "'"));
}

bool teks_database(const std::string& s) {
  for (const char* t : {"Deadlock", "deadlock", "Lock wait", "try restarting", "Duplicate entry", "Record has changed"})
    if (s.find(t) != std::string::npos) return true;
  return false;
}

}  // namespace zenvaro::testing

#include "support/jurnal_entri.hpp"

namespace zenvaro::testing {

std::string entri_jurnal(TestDatabase& db, const std::string& nomor_bukti) {
  return db.query_value(
      "SELECT CONCAT(j.keterangan, ' | ', j.id_pengguna, ' | ', GROUP_CONCAT(CONCAT_WS(',', d.kode_akun, d.debet, "
      "d.kredit) ORDER BY d.id_detail SEPARATOR ' / ')) FROM jurnal j JOIN detail_jurnal d ON d.nomor_jurnal = "
      "j.nomor_jurnal WHERE j.nomor_bukti = '" + nomor_bukti + "' GROUP BY j.nomor_jurnal");
}

}  // namespace zenvaro::testing

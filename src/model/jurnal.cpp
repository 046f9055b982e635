/*
 * Resolves transaction keys to account codes and builds two-line entries; results depend on the
 * arguments and a constant table alone.
 */
#include "model/jurnal.hpp"

namespace zenvaro::model {

std::string akun_untuk(const PemetaanAkun& pemetaan, std::string_view kunci_transaksi) {
  // A mapped code wins even when it is empty; the built-in table serves only missing keys.
  if (auto it = pemetaan.find(kunci_transaksi); it != pemetaan.end()) return it->second;
  for (const auto& b : kode_akun_bawaan)
    if (b.kunci_transaksi == kunci_transaksi) return std::string(b.kode_akun);
  return {};
}

JurnalBaru jurnal_dua_akun(std::string nomor_bukti, std::string keterangan, std::string id_pengguna, std::string debet,
                           std::string kredit, double nominal) {
  JurnalBaru j{.nomor_bukti = std::move(nomor_bukti),
               .keterangan = std::move(keterangan),
               .id_pengguna = std::move(id_pengguna),
               .items = {}};
  j.items.push_back({std::move(debet), nominal, 0});
  // Equal opposite sides keep the entry balanced: 5000 gives {5000, 0}, then {0, 5000}.
  j.items.push_back({std::move(kredit), 0, nominal});
  return j;
}

}  // namespace zenvaro::model

#include "model/jurnal.hpp"

namespace zenvaro::model {

std::string akun_untuk(const PemetaanAkun& pemetaan, std::string_view kunci_transaksi) {
  if (auto it = pemetaan.find(kunci_transaksi); it != pemetaan.end()) return it->second;
  for (const auto& b : kode_akun_bawaan)
    if (b.kunci_transaksi == kunci_transaksi) return std::string(b.kode_akun);
  return {};
}

}  // namespace zenvaro::model

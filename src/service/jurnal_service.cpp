/*
 * Checks, stores and removes journal entries inside a transaction that the caller owns. Posting
 * rounds the lines, tests the balance, takes a number, then writes the header before the lines.
 * Removal runs the other way, lines before header.
 */
#include "service/jurnal_service.hpp"

#include <cmath>

#include "repository/jurnal_repository.hpp"
#include "repository/nomor_dokumen_repository.hpp"
#include "util/text.hpp"
#include "util/uang.hpp"

namespace zenvaro::service {

std::optional<std::string> cek_keseimbangan(const model::JurnalBaru& jurnal) {
  double debet = 0;
  double kredit = 0;
  for (const auto& item : jurnal.items) {
    debet += item.debet;
    kredit += item.kredit;
  }
  const double selisih = std::fabs(debet - kredit);
  // The tolerance applies to the entry's totals, not to single lines: 100.00 against 99.96 passes,
  // 100.00 against 99.90 is refused with every line listed.
  if (!(selisih > 0.05)) return std::nullopt;
  std::string rincian;
  for (const auto& item : jurnal.items) {
    if (!rincian.empty()) rincian += " | ";
    rincian += item.kode_akun + ": D=" + text::dua_desimal(item.debet) + ", K=" + text::dua_desimal(item.kredit);
  }
  return "Peringatan Integritas Akuntansi: Jurnal tidak seimbang untuk bukti '" + jurnal.nomor_bukti +
         "'! Total Debet (Rp " + text::dua_desimal(debet) + ") != Total Kredit (Rp " + text::dua_desimal(kredit) +
         ") (Selisih: Rp " + text::dua_desimal(selisih) + "). Rincian Akun: [" + rincian + "]";
}

Hasil<std::string> posting_jurnal(db::Transaction& tx, model::JurnalBaru jurnal) {
  for (auto& item : jurnal.items) {
    item.debet = uang::sen(item.debet);
    item.kredit = uang::sen(item.kredit);
  }
  if (auto pesan = cek_keseimbangan(jurnal)) return ditolak(std::move(*pesan));

  ZV_TRY(auto nomor, repository::buat_nomor_dokumen(tx, repository::JenisDokumen::Jurnal,
                                                    repository::awalan_harian("JR-")));
  ZV_TRY_VOID(repository::simpan_header_jurnal(tx, nomor, jurnal));
  for (const auto& item : jurnal.items) {
    // Amounts are already rounded here, so a line of 0.004 has become 0 and is skipped.
    if (!(item.debet > 0) && !(item.kredit > 0)) continue;
    ZV_TRY_VOID(repository::simpan_detail_jurnal(tx, nomor, item));
  }
  return nomor;
}

Hasil<void> hapus_jurnal(db::Transaction& tx, std::string_view nomor_jurnal) {
  ZV_TRY(const auto baris, repository::id_detail_jurnal(tx, nomor_jurnal));
  // The first failed delete returns at once with the header still in place; an entry without lines
  // goes straight to its header.
  for (const std::int64_t id : baris) ZV_TRY_VOID(repository::hapus_detail_jurnal(tx, id));
  ZV_TRY_VOID(repository::hapus_header_jurnal(tx, nomor_jurnal));
  return {};
}

}  // namespace zenvaro::service

/*
 * Locks the obat rows of a set of requested codes with a single SELECT and maps each requested
 * spelling to the stored one. The codes are sorted and deduplicated, and a code's index in that
 * list stands for it in the SQL; each row returns the indexes it matched, which the loop turns
 * back into codes.
 */
#include "repository/kunci_obat_repository.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "util/try.hpp"

namespace zenvaro::repository {

db::Result<model::KodeTersimpan> kunci_obat(db::Transaction& tx, std::span<const std::string> kode) {
  std::vector<std::string> diminta(kode.begin(), kode.end());
  std::sort(diminta.begin(), diminta.end());
  diminta.erase(std::unique(diminta.begin(), diminta.end()), diminta.end());
  model::KodeTersimpan hasil;
  if (diminta.empty()) return hasil;

  // One statement walks the key upwards, so every caller locks in the same order; each
  // row says which of the codes it matched, compared as the WHERE compares them.
  std::string cocok, tanda;
  for (std::size_t i = 0; i < diminta.size(); ++i) {
    // Non-matching codes yield NULL, which CONCAT_WS skips. If "A1" and "a1" both match one row,
    // its cocok is "0,1".
    cocok += fmt::format("{}IF(id_obat = ?, '{}', NULL)", i ? ", " : "", i);
    tanda += i ? ", ?" : "?";
  }
  std::vector<db::Param> params;
  params.reserve(diminta.size() * 2);
  // The codes are bound twice in the same order: first for the IF list, then for the IN list.
  for (int putaran = 0; putaran < 2; ++putaran)
    for (const auto& k : diminta) params.emplace_back(std::string_view(k));
  const auto sql = fmt::format("SELECT id_obat, CONCAT_WS(',', {}) AS cocok FROM obat WHERE id_obat IN ({}) "
                               "ORDER BY id_obat FOR UPDATE",
                               cocok, tanda);
  ZV_TRY(auto rows, tx->fetch_all(sql, std::span<const db::Param>(params)));
  for (const auto& row : rows) {
    ZV_TRY(auto tersimpan, row.get<std::string>("id_obat"));
    ZV_TRY(const auto daftar, row.get<std::string>("cocok"));
    std::string_view sisa = daftar;
    // For "0,2" the first pass reads 0 and leaves "2"; the second finds no comma, reads 2 and
    // ends.
    while (!sisa.empty()) {
      const auto koma = sisa.find(',');
      const auto bagian = sisa.substr(0, koma);
      std::size_t i = 0;
      std::from_chars(bagian.data(), bagian.data() + bagian.size(), i);
      if (i < diminta.size()) hasil.catat(diminta[i], tersimpan);
      sisa = koma == std::string_view::npos ? std::string_view{} : sisa.substr(koma + 1);
    }
  }
  return hasil;
}

}  // namespace zenvaro::repository

/*
 * Settles the drug codes of an import, matches free category and class texts to stored entries,
 * and works out margins and sale prices, all from its arguments alone. Matching has two stages:
 * stored names are first turned into entries with prepared forms, then a text is normalised the
 * same way and compared with them in list order. Codes are settled over the whole list of rows at
 * once, because a generated code must avoid one given further down. The price functions share a
 * rounding step that clears floating-point noise before the final rounding.
 */
#include "service/impor_obat_aturan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "util/text.hpp"

namespace zenvaro::service {

namespace {

// The number of a code "obt-<n>" (lower case): n a signed 64-bit decimal with an
// optional sign and nothing else.
std::optional<std::int64_t> nomor_obt(std::string_view kunci) {
  constexpr std::string_view kAwalan = "obt-";
  if (!kunci.starts_with(kAwalan)) return std::nullopt;
  std::string_view angka = kunci.substr(kAwalan.size());
  // std::from_chars reads a minus sign but no plus, so a plus is dropped by hand; the digit check
  // then refuses a second sign, as in "obt-+-5".
  const bool plus = angka.starts_with('+');
  if (plus) angka.remove_prefix(1);
  const std::string_view digit = !plus && angka.starts_with('-') ? angka.substr(1) : angka;
  if (digit.empty() || !std::all_of(digit.begin(), digit.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::int64_t n = 0;
  const auto [p, ec] = std::from_chars(angka.data(), angka.data() + angka.size(), n);
  // A number outside the 64-bit range ends here, so such a code stays usable as text but does not
  // move the numbering.
  if (ec != std::errc{} || p != angka.data() + angka.size()) return std::nullopt;
  return n;
}

bool ada_salah_satu(std::string_view s, std::initializer_list<std::string_view> kata) {
  return std::any_of(kata.begin(), kata.end(), [&](std::string_view k) { return s.contains(k); });
}

// The keyword rules between a text's normal form and a class name in lower case.
bool aturan_golongan(std::string_view t, std::string_view g) {
  // The text has lost its spaces, hence "alatkesehatan", while the class name keeps its own. The
  // plain "bebas" rule excludes "terbatas" on both sides, so that "bebas terbatas" cannot land in
  // the unrestricted class through it.
  return (ada_salah_satu(t, {"herbal", "jamu", "fitofarmaka", "oht"}) && ada_salah_satu(g, {"herbal", "jamu"})) ||
         (ada_salah_satu(t, {"alkes", "alatkesehatan", "kosmetik"}) && ada_salah_satu(g, {"kesehatan", "kosmetik"})) ||
         (t.contains("terbatas") && g.contains("terbatas")) ||
         (t.contains("bebas") && !t.contains("terbatas") && g.contains("bebas") && !g.contains("terbatas")) ||
         (t.contains("keras") && g.contains("keras")) || (t.contains("narkotik") && g.contains("narkotika")) ||
         (t.contains("psiko") && g.contains("psikotropika"));
}

// List order decides between several fits. The text must not be empty, since every string contains
// the empty one; both callers return before that. "antibiotik" fits an entry "antibiotikoral"
// through the first test.
std::optional<std::int32_t> cocok_bentuk(std::string_view bentuk, std::span<const model::EntriCocok> daftar) {
  for (const auto& e : daftar)
    if (e.bentuk.contains(bentuk) || bentuk.contains(e.bentuk)) return e.id;
  return std::nullopt;
}

// Nine decimals first: a product such as 33.00000000000001 stands for 33.
double sembilan_desimal(double x) {
  const double y = x * 1e9;
  if (!std::isfinite(y)) return x;
  return std::round(y) / 1e9;
}

double ratusan_ke_atas(double x) { return std::ceil(sembilan_desimal(x)) * 100; }

}  // namespace

model::KodeObatImpor hitung_kode_obat_impor(std::span<const model::ItemImportObatRaw> rows,
                                            const std::unordered_set<std::string>& id_terdaftar,
                                            std::int64_t tertinggi) {
  std::unordered_set<std::string> terpakai = id_terdaftar;
  std::unordered_set<std::string> di_file;
  std::vector<std::optional<std::string>> galat(rows.size());
  std::int64_t nomor = tertinggi;

  auto kode_diberikan = [&](std::size_t i) -> std::optional<std::string_view> {
    if (!rows[i].kode_obat) return std::nullopt;
    const auto t = text::trim(*rows[i].kode_obat);
    if (t.empty()) return std::nullopt;
    return t;
  };

  // All given codes are read before any is generated. With tertinggi 7 and the rows blank,
  // "OBT-12", blank, the codes become OBT-0013, OBT-12 and OBT-0014. A refused code does not raise
  // the number.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto kode = kode_diberikan(i);
    if (!kode) continue;
    std::string kunci = text::lower(*kode);
    if (id_terdaftar.contains(kunci)) {
      galat[i] = fmt::format("Kode obat '{}' sudah terdaftar di database", *kode);
    } else if (di_file.contains(kunci)) {
      galat[i] = fmt::format("Kode obat '{}' duplikat di dalam file ini", *kode);
    } else {
      if (auto n = nomor_obt(kunci)) nomor = std::max(nomor, *n);
      terpakai.insert(kunci);
      di_file.insert(std::move(kunci));
    }
  }

  model::KodeObatImpor out;
  out.kode.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (const auto kode = kode_diberikan(i)) {
      out.kode.emplace_back(*kode);
      continue;
    }
    std::string kode;
    // Stopping at the maximum keeps the increment from overflowing; the code then stays empty,
    // which is the sign for kKodeHabis below.
    while (nomor < std::numeric_limits<std::int64_t>::max()) {
      ++nomor;
      auto calon = fmt::format("OBT-{:04}", nomor);
      // The insert both tests and reserves the candidate, in lower case like the other keys.
      if (terpakai.insert(text::lower(calon)).second) {
        kode = std::move(calon);
        break;
      }
    }
    if (kode.empty()) galat[i] = std::string(kKodeHabis);
    out.kode.push_back(std::move(kode));
  }
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (galat[i]) out.galat.emplace_back(i, std::move(*galat[i]));
  return out;
}

std::string bentuk_normal(std::string_view teks) {
  const std::string kecil = text::lower(text::trim(teks));
  std::string out;
  out.reserve(kecil.size());
  for (std::size_t i = 0; i < kecil.size();) {
    char32_t c = 0;
    const std::size_t n = text::decode_code_point(kecil, i, c);
    // A byte that does not decode is skipped alone, so the loop always advances.
    if (n == 0) {
      ++i;
      continue;
    }
    if (text::is_alphabetic(c) || text::is_numeric(c)) out.append(kecil, i, n);
    i += n;
  }
  return out;
}

model::EntriCocok entri_cocok(std::int32_t id, std::string_view nama) {
  return {.id = id, .bentuk = bentuk_normal(nama), .huruf_kecil = text::lower(nama)};
}

std::vector<model::EntriCocok> siapkan_kategori(const std::vector<model::KategoriObatRow>& rows) {
  std::vector<model::EntriCocok> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(entri_cocok(r.id_kategori, r.nama_kategori));
  return out;
}

std::vector<model::EntriCocok> siapkan_golongan(const std::vector<model::GolonganObatRow>& rows) {
  std::vector<model::EntriCocok> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(entri_cocok(r.id_golongan, r.nama_golongan));
  return out;
}

std::optional<std::int32_t> cari_kategori_cocok(std::string_view teks, std::span<const model::EntriCocok> daftar) {
  const auto bentuk = bentuk_normal(teks);
  if (bentuk.empty()) return std::nullopt;
  return cocok_bentuk(bentuk, daftar);
}

std::optional<std::int32_t> cari_golongan_cocok(std::string_view teks, std::span<const model::EntriCocok> daftar) {
  const auto bentuk = bentuk_normal(teks);
  if (bentuk.empty()) return std::nullopt;
  // Containment goes before the keywords. "Golongan Narkotik" and a class "Narkotika" do not
  // contain each other, so only the keyword pass joins them.
  if (auto id = cocok_bentuk(bentuk, daftar)) return id;
  for (const auto& e : daftar)
    if (aturan_golongan(bentuk, e.huruf_kecil)) return e.id;
  return std::nullopt;
}

// Needs a `beli` above zero, which the callers check. 800 and 1000 give 25.
double margin_turunan(double beli, double jual) { return std::round(sembilan_desimal((jual - beli) / beli * 100)); }

double hitung_harga_jual_otomatis(double beli, double margin) {
  const double jual = ratusan_ke_atas(((margin / 100) + 1) * beli / 100);
  // A margin of -50 on 1000 gives 500, so 1000 is returned.
  if (std::isnan(jual) || jual < beli) return beli;
  return jual;
}

// `k` is the share of the margin that the tier keeps: 1000, 25 and 0.8 give 20 percent and 1200.
// There is no floor at `beli` here.
double harga_tingkat_otomatis(double beli, double margin, double k) {
  return ratusan_ke_atas(((k * margin) / 100 + 1) * beli / 100);
}

}  // namespace zenvaro::service

// The pure rules of the drug master import: drug codes, the normal form of a name and
// the category and class matchers, and the price arithmetic.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/impor_obat.hpp"
#include "model/kosakata_obat.hpp"

namespace zenvaro::service {

inline constexpr std::string_view kKodeHabis =
    "Kode obat otomatis tidak dapat dibuat: nomor OBT- sudah mencapai batas";

// Every row's code: a given code (not blank) kept trimmed, checked against the
// registered ids (lower case) and the earlier codes of the rows; a missing one generated
// as "OBT-{:04}" above the highest number that `tertinggi` or an accepted "OBT-<n>" code
// carries, skipping taken ones. A row whose number would pass the 64-bit range gets no
// code and the error kKodeHabis.
model::KodeObatImpor hitung_kode_obat_impor(std::span<const model::ItemImportObatRaw> rows,
                                            const std::unordered_set<std::string>& id_terdaftar,
                                            std::int64_t tertinggi);

// Trimmed, in lower case, only its letters and digits: "Vitamin C 500" -> "vitaminc500".
std::string bentuk_normal(std::string_view teks);

model::EntriCocok entri_cocok(std::int32_t id, std::string_view nama);
std::vector<model::EntriCocok> siapkan_kategori(const std::vector<model::KategoriObatRow>& rows);
std::vector<model::EntriCocok> siapkan_golongan(const std::vector<model::GolonganObatRow>& rows);

// The first entry whose normal form equals, contains or is contained in the text's;
// nothing for a text whose normal form is empty.
std::optional<std::int32_t> cari_kategori_cocok(std::string_view teks, std::span<const model::EntriCocok> daftar);
// The category match, then the first class that one of the seven keyword rules fits.
std::optional<std::int32_t> cari_golongan_cocok(std::string_view teks, std::span<const model::EntriCocok> daftar);

// The margin of `jual` over `beli` in percent, to the nearest whole number (halves away
// from zero).
double margin_turunan(double beli, double jual);
// ((m/100)+1)·beli/100 up to the next whole number, times 100; beli itself when that
// lies below it or is not a number.
double hitung_harga_jual_otomatis(double beli, double margin);
// A tier's price from the margin: ((k·m)/100+1)·beli/100 up to the next whole number,
// times 100.
double harga_tingkat_otomatis(double beli, double margin, double k);

}  // namespace zenvaro::service

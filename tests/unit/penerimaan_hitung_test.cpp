// The goods receipt's figures: a line's base units, cost and sale price, the invoice's
// totals in cents, and the tier prices of a unit.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "service/penerimaan_service.hpp"

namespace zv = zenvaro;
using zv::model::ItemPenerimaanRequest;

namespace {

ItemPenerimaanRequest baris(double beli, double bonus, std::int32_t faktor, double harga, double diskon = 0,
                            std::optional<double> margin = std::nullopt, std::optional<double> jual = std::nullopt) {
  ItemPenerimaanRequest i;
  i.id_obat = "OBT-A";
  i.jumlah_beli = beli;
  i.jumlah_bonus = bonus;
  i.faktor_kali = faktor;
  i.harga_beli = harga;
  i.diskon_persen = diskon;
  i.margin_persen = margin;
  i.harga_jual_satuan = jual;
  return i;
}

}  // namespace

TEST(PenerimaanHitung, LineFigures) {
  struct Case {
    ItemPenerimaanRequest item;
    double subtotal, dasar, beli_dasar, margin, jual_dasar;
  };
  const Case cases[] = {
      {baris(2, 1, 10, 50, 10), 90, 30, 3, 25, 3.75},
      {baris(2, 1, 10, 50, 10, std::nullopt, 60), 90, 30, 3, 25, 6},
      {baris(2, 1, 1, 50, 10, 40, 60), 90, 3, 30, 40, 60},    // a factor below 2 divides by 1
      {baris(0, 5, 1, 1000), 0, 5, 0, 25, 0},                  // all bonus: no cost
      {baris(1.33333, 0, 3, 7.5), 10, 4, 2.5, 25, 3.125},      // 3.99999 base units -> 4, 9.99998 -> 10.00
      {baris(1, 0, 1, 10.005), 10.01, 1, 10.01, 25, 12.5125},  // halves away from zero
      {baris(0.00001, 0, 1, 100), 0, 0, 0, 25, 0},            // no base unit left after rounding
  };
  for (const auto& c : cases) {
    const auto a = zv::service::hitung_baris_penerimaan(c.item);
    EXPECT_DOUBLE_EQ(a.subtotal, c.subtotal) << c.item.harga_beli;
    EXPECT_DOUBLE_EQ(a.total_satuan_dasar, c.dasar) << c.item.harga_beli;
    EXPECT_DOUBLE_EQ(a.harga_beli_satuan_dasar, c.beli_dasar) << c.item.harga_beli;
    EXPECT_DOUBLE_EQ(a.margin_persen, c.margin) << c.item.harga_beli;
    EXPECT_DOUBLE_EQ(a.harga_jual_satuan_dasar, c.jual_dasar) << c.item.harga_beli;
  }
}

TEST(PenerimaanHitung, TotalsComeFromRoundedParts) {
  struct Case {
    std::vector<double> subtotal;
    double diskon, ppn_persen;
    double bruto, dpp, ppn, netto;
  };
  const Case cases[] = {
      {{90}, 40, 11, 90, 50, 5.5, 55.5},
      {{10.01, 10.01}, 0.015, 11, 20.02, 20, 2.2, 22.2},  // the discount to cents first
      {{33.33}, 0, 11, 33.33, 33.33, 3.67, 37},           // 3.6663
      {{0.1, 0.2}, 0, 0, 0.3, 0.3, 0, 0.3},
      {{90}, 100, 11, 90, 0, 0, 0},                       // a discount beyond the total
  };
  for (const auto& c : cases) {
    zv::model::SimpanPenerimaanRequest req;
    req.diskon_nominal = c.diskon;
    req.ppn_persen = c.ppn_persen;
    std::vector<zv::model::AngkaBarisPenerimaan> lines;
    for (double s : c.subtotal) lines.push_back({.subtotal = s});
    const auto t = zv::service::hitung_total_penerimaan(req, lines);
    EXPECT_DOUBLE_EQ(t.total_bruto, c.bruto);
    EXPECT_DOUBLE_EQ(t.dpp_nominal, c.dpp);
    EXPECT_DOUBLE_EQ(t.ppn_nominal, c.ppn);
    EXPECT_DOUBLE_EQ(t.total_netto, c.netto);
    EXPECT_DOUBLE_EQ(t.dpp_nominal + t.ppn_nominal, t.total_netto);
  }
}

TEST(PenerimaanHitung, TierPricesRoundHalvesUp) {
  using T = std::array<double, 4>;
  EXPECT_EQ(zv::service::harga_tingkat_penerimaan(10, 3.75), (T{38, 36, 34, 32}));
  EXPECT_EQ(zv::service::harga_tingkat_penerimaan(1, 3.75), (T{4, 4, 4, 3}));
  EXPECT_EQ(zv::service::harga_tingkat_penerimaan(10, 6), (T{60, 57, 54, 51}));
  EXPECT_EQ(zv::service::harga_tingkat_penerimaan(1, 1250), (T{1250, 1188, 1125, 1063}));
  // 7 at 15 % margin is 8.05 a tablet, 80.5 a box of ten, though the double product
  // reads 80.49999999999999.
  EXPECT_EQ(zv::service::harga_tingkat_penerimaan(10, (15.0 / 100 + 1) * 7.0), (T{81, 77, 73, 69}));
  EXPECT_EQ(zv::service::harga_tingkat_penerimaan(1, 0), (T{0, 0, 0, 0}));
}

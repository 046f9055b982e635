// The number forms of message texts.
#include <gtest/gtest.h>

#include <limits>

#include "util/text.hpp"

namespace text = zenvaro::text;

TEST(MessageNumbers, ShortestPlainForm) {
  struct Case {
    double v;
    const char* want;
  };
  // Large and small values are written out in full, without an exponent. The sum 0.1 + 0.2 is a
  // double slightly above 0.3, so it takes 17 significant digits to identify it.
  const Case cases[] = {
      {1500000, "1500000"},   {0.5, "0.5"},         {2500000.75, "2500000.75"}, {0.1 + 0.2, "0.30000000000000004"},
      {1e20, "100000000000000000000"}, {1.5e-7, "0.00000015"}, {0, "0"}, {-3, "-3"}, {500000, "500000"},
      {0.01, "0.01"},         {123.456, "123.456"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::angka_pesan(c.v), c.want) << c.v;
}

TEST(MessageNumbers, TwoDecimals) {
  struct Case {
    double v;
    const char* want;
  };
  // The stored double decides the last digit: 0.005 is held slightly above the half and gives
  // 0.01, 999999.995 slightly below and gives 999999.99.
  const Case cases[] = {{12.5, "12.50"}, {0, "0.00"}, {-5, "-5.00"}, {100.06, "100.06"}, {1e20, "100000000000000000000.00"},
                        {0.005, "0.01"}, {999999.995, "999999.99"}};
  for (const auto& c : cases) EXPECT_EQ(text::dua_desimal(c.v), c.want) << c.v;
}

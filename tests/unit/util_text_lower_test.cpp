#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/text.hpp"

namespace {

TEST(TextLower, FullLowerCase) {
  struct Case {
    const char* in;
    const char* out;
  };
  const std::vector<Case> cases = {
      {"TABLET 500MG", "tablet 500mg"},
      {"Ärzte ÖL", "ärzte öl"},
      {"İstanbul", "i\xCC\x87stanbul"},       // İ becomes i + U+0307
      {"ΟΔΟΣ", "οδος"},                      // final sigma at the end of the word
      {"ΣΑΣ ΑΣ.", "σας ας."},                 // initial sigma stays σ; a trailing period is ignorable
      {"Σ", "σ"},                            // alone: not after a cased letter
      {"ΑΣΑ", "ασα"},                        // inside a word
      {"STRIP (10'S)", "strip (10's)"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(zenvaro::text::lower(c.in), c.out) << c.in;
}

}  // namespace

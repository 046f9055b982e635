// libFuzzer entry for the restore's statement splitter.
// Sources: fuzz/sql_splitter_fuzz.cpp src/service/pecah_sql.cpp src/util/text.cpp (links -lutf8proc -lfmt)
//
// Every input is split; the splitter must never crash or hang, and every statement it
// gives is non-empty, trimmed of white space and made only of the input's bytes (no more
// of them in all than the input has).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "service/pecah_sql.hpp"
#include "util/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view sql(reinterpret_cast<const char*>(data), size);
  const auto statements = zenvaro::service::pecah_pernyataan_sql(sql);
  std::size_t total = 0;
  for (const auto& s : statements) {
    if (s.empty()) {
      std::fprintf(stderr, "empty statement\n");
      std::abort();
    }
    if (zenvaro::text::trim(s) != s) {
      std::fprintf(stderr, "statement not trimmed\n");
      std::abort();
    }
    total += s.size();
  }
  if (total > size) {
    std::fprintf(stderr, "statements longer than the input\n");
    std::abort();
  }
  return 0;
}

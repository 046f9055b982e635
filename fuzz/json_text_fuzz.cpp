// fuzz-sources: src/json/writer.cpp src/util/text.cpp
// fuzz-link: -lutf8proc -lfmt
// fuzz-options: -max_len=256
// The JSON writer's strings against nlohmann's (the bytes it must equal): escapes,
// invalid UTF-8 replaced, at every offset of the eight-byte scan, behind text already
// written.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "json/writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);
  const std::string expected =
      nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out = "[1,";
  zenvaro::json_out::tulis_teks(out, s);
  FUZZ_REQUIRE(out == "[1," + expected, "written as nlohmann writes it", fuzz::shown(s) + " -> " + fuzz::shown(out));
  return 0;
}

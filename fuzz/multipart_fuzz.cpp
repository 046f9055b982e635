// libFuzzer entry for the multipart/form-data part reader.
// Sources: fuzz/multipart_fuzz.cpp src/http/multipart.cpp
//
// The first byte of an input picks the size of the pieces the body arrives in and which
// parts are read or passed over, the next up to 8 bytes (to a line break) are the
// boundary, the rest is the body. The reader must never crash or hang, and what it
// reads must not depend on how the body is cut into pieces: the same parts, names and
// contents, and a fault at the same part.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "http/multipart.hpp"

namespace {

struct Result {
  std::vector<std::optional<std::string>> names;
  std::vector<std::optional<std::string>> contents;
  bool failed = false;
  bool operator==(const Result&) const = default;
};

Result read(const std::string& boundary, const std::string& body, std::size_t step, unsigned mask) {
  std::size_t pos = 0;
  using Next = zenvaro::http::MultipartReader::Next;
  zenvaro::http::MultipartReader r(boundary, [&](char* out, std::size_t n) -> std::ptrdiff_t {
    const std::size_t k = std::min({n, step, body.size() - pos});
    std::copy_n(body.data() + pos, k, out);
    pos += k;
    return static_cast<std::ptrdiff_t>(k);
  });
  Result res;
  for (unsigned i = 0; i < 10000; ++i) {
    const Next step_result = r.next();
    if (step_result == Next::Fault) {
      res.failed = true;
      break;
    }
    if (step_result == Next::End) break;
    res.names.push_back(r.name());
    if ((mask >> (i % 4)) & 1) {
      auto c = r.read_all();
      if (!c) {
        res.failed = true;
        break;
      }
      if (c->size() > body.size()) std::abort();
      res.contents.push_back(std::move(*c));
    } else {
      res.contents.push_back(std::nullopt);
    }
  }
  return res;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned control = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t eol = std::min<std::size_t>(rest.find('\n'), 8);
  const std::string boundary = rest.substr(0, std::min(eol, rest.size()));
  const std::string body = rest.substr(std::min(eol + 1, rest.size()));
  const std::size_t step = 1 + (control & 0x0F) * 7;
  const unsigned mask = control >> 4;
  const Result whole = read(boundary, body, 1 << 20, mask);
  const Result pieces = read(boundary, body, step, mask);
  if (!(whole == pieces)) {
    std::fprintf(stderr, "the result depends on the piece size %zu\n", step);
    std::abort();
  }
  return 0;
}

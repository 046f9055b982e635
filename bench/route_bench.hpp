// What the benchmarks that serve routes in their own process share: the process set up
// as the server's main sets it up, a failure that ends the run, and a signed-in user.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "service/auth_service.hpp"
#include "support/http_client.hpp"
#include "util/memori.hpp"

namespace zenvaro::bench {

// The allocator as the server's, then Google Benchmark's flags; false on a flag it
// does not know.
inline bool mulai(int& argc, char** argv) {
  util::siapkan_alokator();
  benchmark::Initialize(&argc, argv);
  return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

[[noreturn]] inline void gagal(std::string_view program, const std::string& what) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(), what.c_str());
  std::abort();
}

// JSON headers with a token of USR-BENCH in `peran`, signed with `kunci`.
inline testing::HeaderList kepala_masuk(std::string_view program, std::string kunci, std::string_view peran) {
  service::pasang_kunci_token(std::move(kunci));
  auto token = service::terbitkan_token("USR-BENCH", "Penguji Beban", peran);
  if (!token) gagal(program, token.error());
  return {{"content-type", "application/json"}, {"authorization", "Bearer " + *token}};
}

}  // namespace zenvaro::bench

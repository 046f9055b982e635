// The invariants (invariants.hpp) on every node of a cluster, on their own:
//
//   cluster_check URL[,URL...]
//
// Exit status 0 when every invariant holds on every node and the tables are equal.
#include <cstdio>

#include "invariants.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s URL[,URL...]\n", argv[0]);
    return 2;
  }
  const auto report = zenvaro::cluster::check(zenvaro::cluster::split_list(argv[1]), stdout);
  for (const auto& f : report.findings)
    std::printf("BROKEN on %s: %s: %lld, e.g. %s\n", f.node.c_str(), f.invariant.c_str(),
                static_cast<long long>(f.count), f.sample.c_str());
  for (const auto& m : report.checksum_mismatches) std::printf("checksum differs: %s\n", m.c_str());
  for (const auto& e : report.errors) std::printf("not checked: %s\n", e.c_str());
  std::printf("%s\n", report.ok() ? "PASS" : "FAIL");
  return report.ok() ? 0 : 1;
}

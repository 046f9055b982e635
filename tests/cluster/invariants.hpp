// What must hold on every node of a cluster after any load, whatever failed on the way:
// stock never below zero and accounted for, every stored sale whole, every entry
// balanced, and the three nodes holding the same rows.
//
// An invariant is a query that lists what breaks it, one text per offending row; it
// holds when the list is empty. Each operation that stores documents has its own
// (sales, returns, stock-takings, goods receipts, sessions) in kInvariants in
// invariants.cpp; a new one (payments) adds its own there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace zenvaro::cluster {

struct Invariant {
  std::string_view name;
  std::string_view sql;  // one column `x` describing each offending row
};

const std::vector<Invariant>& invariants();

struct Finding {
  std::string node;       // the URL, password masked
  std::string invariant;  // name
  std::int64_t count = 0;
  std::string sample;     // the first few offending rows
};

struct Report {
  std::vector<Finding> findings;  // broken invariants, per node
  std::vector<std::string> checksum_mismatches;  // "penjualan: node1 123, node2 456"
  std::vector<std::string> errors;  // a node that could not be checked
  bool ok() const { return findings.empty() && checksum_mismatches.empty() && errors.empty(); }
};

// Runs every invariant on every node, each node first applying every write the cluster
// has certified (wsrep_sync_wait), and compares the checksums of every table of the
// database across the nodes. Writes a line per check to `out` when it is given: "ok" or
// the number of offending rows, per node in the order of `urls`.
Report check(const std::vector<std::string>& urls, std::FILE* out = nullptr);

// "a,b,c" -> {"a", "b", "c"}; empty parts dropped.
std::vector<std::string> split_list(std::string_view list);

}  // namespace zenvaro::cluster

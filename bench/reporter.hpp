// The console output of Google Benchmark, keeping each benchmark's time per iteration by
// its function name for the closing lines: the median with --benchmark_repetitions,
// else the one run.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zenvaro::bench {

class Reporter : public benchmark::ConsoleReporter {
 public:
  Reporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      const std::string name = run.run_name.function_name;
      if (run.run_type == Run::RT_Iteration && median_.count(name)) continue;
      if (median) median_.insert(name);
      seconds_[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }
  }

  // Seconds per iteration; nothing when the benchmark did not run.
  std::optional<double> seconds(const std::string& name) const {
    auto it = seconds_.find(name);
    if (it == seconds_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, double> seconds_;
  std::set<std::string> median_;
};

}  // namespace zenvaro::bench

#pragma once

// Runs the registered benchmarks and prints, after the usual table, the time
// of each measured benchmark as a ratio of its baseline from the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace wortwise::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations > 0) {
        ns_per_iteration_[run.benchmark_name()] =
            run.GetAdjustedRealTime() * Multiplier(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  double NsPerIteration(const std::string& name) const {
    auto it = ns_per_iteration_.find(name);
    return it == ns_per_iteration_.end() ? 0 : it->second;
  }

 private:
  static double Multiplier(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond:
        return 1;
      case benchmark::kMicrosecond:
        return 1e3;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kSecond:
        return 1e9;
    }
    return 1;
  }
  std::map<std::string, double> ns_per_iteration_;
};

struct Ratio {
  std::string measured;
  std::string baseline;
  double goal;  // the ratio to stay at or below; 0 for none
};

inline int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-44s %12s %12s %8s %6s\n", "measured / baseline", "ns", "baseline ns", "ratio",
              "goal");
  for (const Ratio& r : ratios) {
    const double m = reporter.NsPerIteration(r.measured);
    const double b = reporter.NsPerIteration(r.baseline);
    if (m == 0 || b == 0) continue;
    std::printf("%-44s %12.1f %12.1f %8.3f %6s\n", r.measured.c_str(), m, b, m / b,
                r.goal > 0 ? (m / b <= r.goal ? "met" : "MISSED") : "-");
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace wortwise::bench

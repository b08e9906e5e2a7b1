#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace quivra_bench {

// A speed goal checked against the measured runs once all benchmarks are done.
struct Target {
  enum class Kind { kMinMegabytesPerSecond, kMaxMilliseconds, kMaxRatio, kMaxCounter };
  Kind kind;
  std::string benchmark;
  // For kMaxRatio: the run `benchmark` is divided by; for kMaxCounter: the counter's name.
  std::string baseline;
  double limit = 0;
};

// The console output plus a closing table that says, for every target, the measured value and
// whether it was met. Megabytes are 10^6 bytes; times are real (wall-clock) time per iteration.
class TargetReporter : public benchmark::ConsoleReporter {
 public:
  TargetReporter(std::vector<Target> targets, std::map<std::string, double> bytes_by_benchmark);

  void ReportRuns(const std::vector<Run>& reports) override;
  void Finalize() override;

  // True when every target whose benchmarks ran was met.
  [[nodiscard]] bool all_met() const { return all_met_; }

 private:
  std::vector<Target> targets_;
  std::map<std::string, double> bytes_by_benchmark_;
  // Seconds per iteration, by benchmark name.
  std::map<std::string, double> seconds_;
  // Counters by benchmark name, then by counter name.
  std::map<std::string, std::map<std::string, double>> counters_;
  bool all_met_ = true;
};

}  // namespace quivra_bench

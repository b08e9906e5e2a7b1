#include "target_reporter.hpp"

#include <cstdio>
#include <utility>

namespace quivra_bench {

TargetReporter::TargetReporter(std::vector<Target> targets,
                               std::map<std::string, double> bytes_by_benchmark)
    : targets_(std::move(targets)), bytes_by_benchmark_(std::move(bytes_by_benchmark)) {}

void TargetReporter::ReportRuns(const std::vector<Run>& reports) {
  ConsoleReporter::ReportRuns(reports);
  for (const auto& run : reports) {
    if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
    const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
    // Per-benchmark settings show up in the name; the targets use the plain name.
    std::string name = run.benchmark_name();
    for (const char* setting : {"/min_time:", "/iterations:", "/manual_time"}) {
      if (const auto suffix = name.find(setting); suffix != std::string::npos) name.resize(suffix);
    }
    // With repetitions the best run counts, as timing noise only ever adds time.
    const auto [it, inserted] = seconds_.emplace(name, seconds);
    if (!inserted && seconds < it->second) it->second = seconds;
    for (const auto& [counter, value] : run.counters) {
      const auto [at, fresh] = counters_[name].emplace(counter, value.value);
      if (!fresh && value.value < at->second) at->second = value.value;
    }
  }
}

void TargetReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::FILE* out = stdout;
  std::fprintf(out, "\nTargets\n");
  std::size_t checked = 0;
  for (const auto& target : targets_) {
    const auto measured = seconds_.find(target.benchmark);
    if (measured == seconds_.end()) continue;
    double value = 0;
    bool met = false;
    const char* unit = "";
    switch (target.kind) {
      case Target::Kind::kMinMegabytesPerSecond: {
        value = bytes_by_benchmark_[target.benchmark] / measured->second / 1e6;
        met = value >= target.limit;
        unit = "MB/s, at least";
        break;
      }
      case Target::Kind::kMaxMilliseconds:
        value = measured->second * 1e3;
        met = value <= target.limit;
        unit = "ms, at most";
        break;
      case Target::Kind::kMaxRatio: {
        const auto baseline = seconds_.find(target.baseline);
        if (baseline == seconds_.end()) continue;
        value = measured->second / baseline->second;
        met = value <= target.limit;
        unit = "x the baseline, at most";
        break;
      }
      case Target::Kind::kMaxCounter: {
        const auto& counters = counters_[target.benchmark];
        const auto counter = counters.find(target.baseline);
        if (counter == counters.end()) continue;
        value = counter->second;
        met = value <= target.limit;
        unit = "at most";
        break;
      }
    }
    all_met_ = all_met_ && met;
    ++checked;
    const bool named_other =
        target.kind == Target::Kind::kMaxRatio || target.kind == Target::Kind::kMaxCounter;
    std::fprintf(out, "  %-4s %-48s %10.2f %s %g%s%s\n", met ? "ok" : "MISS",
                 target.benchmark.c_str(), value, unit, target.limit,
                 target.kind == Target::Kind::kMaxRatio ? " vs " : " ",
                 named_other ? target.baseline.c_str() : "");
  }
  if (checked == 0) {
    std::fprintf(out, "  (none of the selected benchmarks has a target)\n");
  } else {
    std::fprintf(out, "%s\n", all_met_ ? "All targets met." : "Some targets were missed.");
  }
}

}  // namespace quivra_bench

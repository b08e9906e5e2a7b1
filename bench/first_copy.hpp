#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "corpus.hpp"
#include "quivra_core/engine.hpp"
#include "worst_cases.hpp"

// A user's first copy after start: one scrub in a process that has done nothing else, so every
// buffer the scrub touches is fresh memory. Measured by starting this very program again.
namespace quivra_bench {

// The command-line switch that makes the program scrub one worst case and report instead of
// running the benchmarks.
inline constexpr std::string_view kFirstCopySwitch = "--first-copy";

struct FirstCopySample {
  double seconds = 0;
  // How far the process's resident memory rose above where it stood before the scrub.
  double peak_megabytes = 0;
  // Pages the scrub touched for the first time: unlike the time, a count that other work on the
  // machine does not change.
  double page_faults = 0;
};

// The configuration a worst case is scrubbed with.
[[nodiscard]] inline quivra_core::EngineConfig worst_case_config(const WorstCase& worst) {
  quivra_core::EngineConfig config = quivra_core::EngineConfig::defaults();
  config.mode = worst.mode;
  if (worst.first_copy) {
    if (!worst.gazetteer_terms.empty()) config.gazetteer_terms = worst.gazetteer_terms;
  } else {
    config.gazetteer_terms = make_gazetteer(worst.large_gazetteer ? 200 : 2);
  }
  return config;
}

// In the fresh process: builds the named case, scrubs it once and writes the sample to standard
// output. Returns the process's exit status.
int report_first_copy(std::string_view name);

// Starts this program with the switch for the named case and reads its sample; nothing when the
// process could not be started or failed.
[[nodiscard]] std::optional<FirstCopySample> measure_first_copy(std::string_view name);

}  // namespace quivra_bench

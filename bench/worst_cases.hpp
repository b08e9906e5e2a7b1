#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quivra_bench {

// The largest text the engine is handed (the clipboard cap).
inline constexpr std::size_t kMaxTextBytes = 524'288;

// One pathological input: a short pattern repeated to the full size, or a whole text, with how it
// is scrubbed and the speed it must reach.
struct WorstCase {
  std::string_view name;
  std::string text;
  // Scrub with the 200-term gazetteer instead of two generated terms.
  bool large_gazetteer = false;
  // Measured also as a user's first copy after start (a scrub in a fresh process), scrubbed in
  // `mode` with `gazetteer_terms`, or with the engine's default terms when there are none.
  bool first_copy = false;
  std::uint8_t mode = 1;
  std::vector<std::string> gazetteer_terms = {};
  // The scrub refuses the text.
  bool refused = false;
  // Targets: milliseconds for a scrub of a text read before, for a first copy (0: none), and the
  // memory a first copy may take, in megabytes (0: none).
  double warm_ms = 20;
  double cold_ms = 0;
  double peak_megabytes = 0;
};

// Inputs that break naive scanners: unmatched openers, markers without their ends, long runs of
// digits or base64, a placeholder-shaped token on repeat, many terms over one long line, prose in
// other scripts, text dense with findings. Each is exactly `kMaxTextBytes` long.
[[nodiscard]] std::vector<WorstCase> make_worst_cases();

// The case of that name alone, or nothing if there is none.
[[nodiscard]] std::optional<WorstCase> make_worst_case(std::string_view name);

// `pattern` repeated and cut to exactly `size` bytes.
[[nodiscard]] std::string repeat_to(std::string_view pattern, std::size_t size);

}  // namespace quivra_bench

#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quivra_bench {

// The largest text the engine is handed (the clipboard cap).
inline constexpr std::size_t kMaxTextBytes = 524'288;

// One pathological input: a short pattern repeated to the full size, or a whole text.
struct WorstCase {
  std::string_view name;
  std::string text;
  // Scrub with the 200-term gazetteer instead of the two default terms.
  bool large_gazetteer = false;
};

// Inputs that break naive scanners: unmatched openers, markers without their ends, long runs of
// digits or base64, a placeholder-shaped token on repeat, many terms over one long line. Each is
// exactly `kMaxTextBytes` long.
[[nodiscard]] std::vector<WorstCase> make_worst_cases();

// `pattern` repeated and cut to exactly `size` bytes.
[[nodiscard]] std::string repeat_to(std::string_view pattern, std::size_t size);

}  // namespace quivra_bench

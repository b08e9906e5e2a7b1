#pragma once

#include <cstdint>

namespace quivra_desktop_lib::support {

// A token bucket refilled from the time of each take, so it needs no timer: holds up to
// `per_second` tokens, starts full, and gains `per_second` a second. Not thread-safe.
struct RateAllowance {
  double tokens = -1;  // below 0: not started, full at the first take
  std::int64_t last_us = 0;

  // Takes a token at `now_us` (monotonic microseconds); false when none is left.
  [[nodiscard]] bool take(std::int64_t now_us, int per_second);
};

}  // namespace quivra_desktop_lib::support

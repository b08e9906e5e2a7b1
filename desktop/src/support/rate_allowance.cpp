/*
 * Refills the bucket lazily at each take by the time since the last one, capped at `per_second`,
 * then spends a token if a whole one remains.
 */
#include "support/rate_allowance.hpp"

#include <algorithm>

namespace quivra_desktop_lib::support {

bool RateAllowance::take(std::int64_t now_us, int per_second) {
  if (tokens < 0) {
    tokens = per_second;
  } else if (now_us > last_us) {
    const auto elapsed_s = static_cast<double>(now_us - last_us) * 1e-6;
    // Example: with 10 per second, 0.25 s after emptying leaves 2.5 tokens.
    tokens = std::min<double>(per_second, tokens + elapsed_s * per_second);
  }
  // An earlier clock reading neither refills nor moves `last_us` back.
  last_us = std::max(last_us, now_us);
  if (tokens < 1) return false;
  tokens -= 1;
  return true;
}

}  // namespace quivra_desktop_lib::support

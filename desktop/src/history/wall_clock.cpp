/*
 * Converts a clock's wall time to whole Unix seconds, rounding down and clamping times before the
 * epoch to 0.
 */
#include "history/wall_clock.hpp"

#include <chrono>

namespace quivra_desktop_lib::history {

std::uint64_t now_unix_sec(const quivra_core::Clock& clock) {
  const auto seconds =
      std::chrono::floor<std::chrono::seconds>(clock.wall_now().time_since_epoch()).count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

}  // namespace quivra_desktop_lib::history

/*
 * Checks now_unix_sec on a simulated clock. Times are rounded down to whole seconds, and the epoch
 * and any earlier time give 0 instead of a negative or wrapped value.
 */
#include "history/wall_clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace quivra_desktop_lib::history {
namespace {

using quivra_core::SimulatedClock;

TEST(WallClock, WholeSecondsAndNothingBefore1970) {
  using std::chrono::system_clock;
  struct Row {
    const char* name;
    system_clock::time_point wall;
    std::uint64_t expected;
  };
  const auto epoch = system_clock::time_point{};
  const std::vector<Row> rows = {
      {"rounded down", epoch + std::chrono::milliseconds(1'700'000'000'999), 1'700'000'000},
      {"the epoch", epoch, 0},
      {"half a second before", epoch - std::chrono::milliseconds(500), 0},
      {"a year before", epoch - std::chrono::hours(24 * 365), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // For example, 1,700,000,000,999 ms after the epoch gives 1,700,000,000, while half a second
    // or a year before it gives 0.
    EXPECT_EQ(now_unix_sec(SimulatedClock(row.wall)), row.expected);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::history

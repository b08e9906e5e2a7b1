#include "support/rate_allowance.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace quivra_desktop_lib::support {
namespace {

int takes(RateAllowance& allowance, std::int64_t now_us, int per_second, int attempts) {
  int taken = 0;
  for (int i = 0; i < attempts; ++i) taken += allowance.take(now_us, per_second) ? 1 : 0;
  return taken;
}

TEST(RateAllowanceTest, LetsABurstThroughAndRefillsWithTime) {
  constexpr int kPerSecond = 256;
  RateAllowance allowance;
  const std::int64_t start = 5'000'000;
  // Full at the start, then empty.
  EXPECT_EQ(takes(allowance, start, kPerSecond, 1000), kPerSecond);
  // A token comes back every 1/256 s: none after 1 ms, one after 4 ms, 64 after a quarter second.
  EXPECT_EQ(takes(allowance, start + 1'000, kPerSecond, 10), 0);
  EXPECT_EQ(takes(allowance, start + 4'000, kPerSecond, 10), 1);
  EXPECT_EQ(takes(allowance, start + 254'000, kPerSecond, 1000), 64);
  // A clock that steps back gives nothing, and does not hold later refills back.
  EXPECT_EQ(takes(allowance, start, kPerSecond, 10), 0);
  EXPECT_EQ(takes(allowance, start + 258'000, kPerSecond, 10), 1);
  // A long quiet fills it up to one second's worth, no more.
  EXPECT_EQ(takes(allowance, start + 60'000'000, kPerSecond, 1000), kPerSecond);
}

}  // namespace
}  // namespace quivra_desktop_lib::support

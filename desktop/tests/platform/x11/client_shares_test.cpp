#include "platform/x11/client_shares.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quivra_desktop_lib::platform::x11 {
namespace {

constexpr std::int64_t kStart = 5'000'000;

int answered(RequestShares& shares, ClientId client, std::int64_t now_us, int requests) {
  int taken = 0;
  for (int i = 0; i < requests; ++i) taken += shares.take(client, now_us) ? 1 : 0;
  return taken;
}

TEST(ClientSharesTest, AFloodingClientUsesUpOnlyItsOwnShare) {
  RequestShares shares;
  EXPECT_EQ(answered(shares, 1, kStart, 100'000), 256);
  EXPECT_EQ(answered(shares, 2, kStart, 10), 10);
  // A share refills at its own rate: a quarter second later the flooder has 64 more.
  EXPECT_EQ(answered(shares, 1, kStart + 250'000, 100'000), 64);
  EXPECT_EQ(answered(shares, 2, kStart + 250'000, 10), 10);
}

TEST(ClientSharesTest, AllClientsTogetherStayWithinTheTotal) {
  RequestShares shares({.total_per_second = 4, .client_per_second = 2, .clients = 8});
  EXPECT_EQ(answered(shares, 1, kStart, 10), 2);
  EXPECT_EQ(answered(shares, 2, kStart, 10), 2);
  // The total is used up: a third client gets nothing, and its refusals cost its share nothing.
  EXPECT_EQ(answered(shares, 3, kStart, 10), 0);
  // A quarter second gives the total one answer back, which the third client's full share takes.
  EXPECT_EQ(answered(shares, 3, kStart + 250'000, 10), 1);
}

TEST(ClientSharesTest, ClientsBeyondTheBoundForgetTheShareAskedFromLongestAgo) {
  RequestShares shares({.total_per_second = 100'000, .client_per_second = 2, .clients = 3});
  EXPECT_EQ(answered(shares, 1, kStart, 10), 2);
  // Ever new clients push out one another, never the flooder that keeps asking.
  for (ClientId client = 100; client < 120; ++client) {
    const std::int64_t now = kStart + client;
    EXPECT_EQ(answered(shares, client, now, 1), 1);
    EXPECT_EQ(answered(shares, 1, now, 1), 0);
  }
  // A client forgotten starts again with a full share.
  EXPECT_EQ(answered(shares, 100, kStart + 200, 10), 2);
}

TEST(ClientSharesTest, TheTransferGivingWayToANewOne) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point now{std::chrono::hours(1)};
  struct Held {
    ClientId client;
    int idle_s;
  };
  struct Row {
    std::string name;
    std::vector<Held> held;
    ClientId client;
    std::optional<std::size_t> ends;
  };
  const TransferLimits limits{.total = 6, .client = 3};
  const std::vector<Row> rows = {
      {"room for one more", {{1, 9}, {2, 8}, {3, 7}, {4, 6}, {5, 5}}, 6, std::nullopt},
      {"a client at its share ends its own idlest, not another's",
       {{2, 9}, {1, 3}, {1, 4}, {1, 2}},
       1,
       2},
      {"all held: the client holding the most gives way",
       {{1, 9}, {2, 3}, {2, 1}, {2, 5}, {3, 8}, {4, 7}},
       5,
       3},
      {"all held, a tie for the most: the idlest of the tied",
       {{1, 9}, {2, 3}, {2, 1}, {3, 4}, {3, 2}, {4, 8}},
       5,
       3},
      {"all held by one client each: the idlest of all",
       {{1, 2}, {2, 3}, {3, 9}, {4, 1}, {5, 4}, {6, 0}},
       7,
       2},
      {"all held, the new reader's client tied for the most",
       {{1, 9}, {2, 3}, {2, 1}, {3, 8}, {3, 2}, {4, 7}},
       2,
       3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<HeldTransfer> held;
    for (const Held& transfer : row.held) {
      held.push_back({transfer.client, now - std::chrono::seconds(transfer.idle_s)});
    }
    EXPECT_EQ(transfer_giving_way(held, row.client, limits), row.ends);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::platform::x11

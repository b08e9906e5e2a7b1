#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "support/rate_allowance.hpp"

namespace quivra_desktop_lib::platform::x11 {

// The X client that made a window: the bits of its id the server does not leave to the client.
using ClientId = std::uint32_t;

// Requests for our item answered a second: by all clients together, and by any one client (in
// bursts of as many), so one that floods uses up its own share and others are still answered.
// `clients`: how many clients' shares are remembered at once.
struct RequestLimits {
  int total_per_second = 1024;
  int client_per_second = 256;
  std::size_t clients = 64;
};

// Whether to answer each request for our item, by the client that asks. A client not heard from
// lately starts with a full share; past `clients` clients, the one that asked longest ago is
// forgotten, so naming ever new clients grows nothing. Not thread-safe.
class RequestShares {
 public:
  explicit RequestShares(RequestLimits limits = {}) : limits_(limits) {}

  // Takes one answer from `client`'s share and the total at `now_us` (monotonic microseconds);
  // false, taking nothing from the total, when either is used up.
  [[nodiscard]] bool take(ClientId client, std::int64_t now_us);

 private:
  struct Share {
    ClientId client;
    support::RateAllowance allowance;
  };

  Share& share_of(ClientId client);

  RequestLimits limits_;
  support::RateAllowance total_;
  std::vector<Share> shares_;
};

// INCR transfers served at once: in all, and to any one client.
struct TransferLimits {
  std::size_t total = 16;
  std::size_t client = 4;
};

// A transfer under way: its reader's client, and when the reader last took a chunk.
struct HeldTransfer {
  ClientId client;
  std::chrono::steady_clock::time_point last_activity;
};

// Which of `held` ends to make room for a new transfer to `client`; none while there is room.
// A client at its share gives up its own idlest transfer; when all are held, the client holding
// the most gives up its idlest (the idlest of all among clients tied for the most). So a client
// whose readers stop reading stalls only its own share, and never a transfer that another reads.
[[nodiscard]] std::optional<std::size_t> transfer_giving_way(std::span<const HeldTransfer> held,
                                                             ClientId client,
                                                             TransferLimits limits = {});

}  // namespace quivra_desktop_lib::platform::x11

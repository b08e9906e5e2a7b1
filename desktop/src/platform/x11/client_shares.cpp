#include "platform/x11/client_shares.hpp"

#include <algorithm>

namespace quivra_desktop_lib::platform::x11 {

bool RequestShares::take(ClientId client, std::int64_t now_us) {
  support::RateAllowance& own = share_of(client).allowance;
  if (!own.take(now_us, limits_.client_per_second)) return false;
  if (total_.take(now_us, limits_.total_per_second)) return true;
  // Other clients used up the total: this client keeps the answer it did not get.
  own.tokens += 1;
  return false;
}

RequestShares::Share& RequestShares::share_of(ClientId client) {
  const auto known = std::ranges::find(shares_, client, &Share::client);
  if (known != shares_.end()) return *known;
  if (shares_.size() < limits_.clients) return shares_.emplace_back(Share{client, {}});
  // The share asked from longest ago has refilled, or its client has left: forgetting it loses
  // the least.
  Share& oldest = *std::ranges::min_element(
      shares_, {}, [](const Share& share) { return share.allowance.last_us; });
  oldest = Share{client, {}};
  return oldest;
}

std::optional<std::size_t> transfer_giving_way(std::span<const HeldTransfer> held, ClientId client,
                                               TransferLimits limits) {
  const auto held_by = [held](ClientId holder) {
    return static_cast<std::size_t>(std::ranges::count(held, holder, &HeldTransfer::client));
  };
  const bool at_share = held_by(client) >= limits.client;
  if (!at_share && held.size() < limits.total) return std::nullopt;
  std::size_t most = 0;
  if (!at_share) {
    for (const HeldTransfer& transfer : held) most = std::max(most, held_by(transfer.client));
  }
  std::optional<std::size_t> idlest;
  for (std::size_t i = 0; i < held.size(); ++i) {
    const bool yields = at_share ? held[i].client == client : held_by(held[i].client) == most;
    if (yields && (!idlest || held[i].last_activity < held[*idlest].last_activity)) idlest = i;
  }
  return idlest;
}

}  // namespace quivra_desktop_lib::platform::x11

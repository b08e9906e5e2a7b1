#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "quivra_core/clock.hpp"

namespace quivra_desktop_lib::tiers {

inline constexpr std::chrono::seconds kSidecarPause{30};

// The sidecar ports whose last exchange ran out of time. Such a sidecar (one that trickles its
// answer or never gives one) is not asked again for `kSidecarPause`: each copy would otherwise
// wait the whole bound, and copies made meanwhile stay pasteable raw. Any thread.
class SidecarPause {
 public:
  explicit SidecarPause(std::shared_ptr<const quivra_core::Clock> clock)
      : clock_(std::move(clock)) {}

  void ran_out_of_time(std::uint16_t port);
  [[nodiscard]] bool paused(std::uint16_t port) const;

 private:
  std::shared_ptr<const quivra_core::Clock> clock_;
  mutable std::mutex mutex_;
  std::map<std::uint16_t, std::chrono::nanoseconds> until_;
};

}  // namespace quivra_desktop_lib::tiers

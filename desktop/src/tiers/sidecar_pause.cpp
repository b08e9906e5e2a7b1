/*
 * Keeps, per sidecar port, a monotonic deadline before which the port counts as paused. The map is
 * guarded by one mutex, and the clock is read outside it.
 */
#include "tiers/sidecar_pause.hpp"

namespace quivra_desktop_lib::tiers {

void SidecarPause::ran_out_of_time(std::uint16_t port) {
  const auto until = clock_->monotonic_now() + kSidecarPause;
  std::lock_guard lock(mutex_);
  // A fresh timeout overwrites the old deadline with now plus 30 s.
  until_[port] = until;
}

bool SidecarPause::paused(std::uint16_t port) const {
  const auto now = clock_->monotonic_now();
  std::lock_guard lock(mutex_);
  const auto found = until_.find(port);
  // Entries are never removed. A port stops being paused once now reaches its deadline.
  return found != until_.end() && now < found->second;
}

}  // namespace quivra_desktop_lib::tiers

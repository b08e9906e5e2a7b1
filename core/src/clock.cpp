/*
 * Supplies one process-wide immutable clock that reads monotonic time from the steady clock and
 * wall time from the system clock.
 */
#include "quivra_core/clock.hpp"

namespace quivra_core {
namespace {

class SystemClock final : public Clock {
 public:
  [[nodiscard]] std::chrono::nanoseconds monotonic_now() const override {
    return std::chrono::steady_clock::now().time_since_epoch();
  }
  [[nodiscard]] std::chrono::system_clock::time_point wall_now() const override {
    return std::chrono::system_clock::now();
  }
};

}  // namespace

std::shared_ptr<const Clock> system_clock_source() {
  // Created once, on first call, and shared by every caller afterwards.
  static const auto clock = std::make_shared<const SystemClock>();
  return clock;
}

}  // namespace quivra_core

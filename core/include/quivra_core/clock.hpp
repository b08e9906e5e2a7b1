#pragma once

#include <atomic>
#include <chrono>
#include <memory>

namespace quivra_core {

// Time seen by the engine and the desktop: a monotonic clock for lifetimes and elapsed times, and
// wall time for ages and receipts. A seam, so tests move time instead of waiting.
// Implementations must be safe to read from any thread.
class Clock {
 public:
  virtual ~Clock() = default;
  // Time since an arbitrary fixed origin; never goes backwards.
  [[nodiscard]] virtual std::chrono::nanoseconds monotonic_now() const = 0;
  [[nodiscard]] virtual std::chrono::system_clock::time_point wall_now() const = 0;
};

// The process-wide clock backed by std::chrono::steady_clock and system_clock.
[[nodiscard]] std::shared_ptr<const Clock> system_clock_source();

// A clock that stands still until a test moves it. Both readings start at the given origins.
class SimulatedClock final : public Clock {
 public:
  SimulatedClock() = default;
  explicit SimulatedClock(std::chrono::system_clock::time_point wall_origin)
      : wall_(wall_origin.time_since_epoch().count()) {}

  [[nodiscard]] std::chrono::nanoseconds monotonic_now() const override {
    return std::chrono::nanoseconds(monotonic_.load());
  }
  [[nodiscard]] std::chrono::system_clock::time_point wall_now() const override {
    return std::chrono::system_clock::time_point(std::chrono::system_clock::duration(wall_.load()));
  }
  // Moves both readings forward by `step`.
  void advance(std::chrono::nanoseconds step) {
    monotonic_ += step.count();
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(step).count();
  }

 private:
  std::atomic<std::chrono::nanoseconds::rep> monotonic_{0};
  std::atomic<std::chrono::system_clock::duration::rep> wall_{0};
};

}  // namespace quivra_core

#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace quivra_desktop_lib::support {

// A mutex around a value that remembers a section left by an exception ("poisoned"), so the next
// holder can repair data a failed writer may have left half-changed.
//
// - A guard released while an exception unwinds out of its section marks the mutex. A guard that
//   is taken and released inside a destructor running during unwinding does not mark it (the
//   exception did not start in that section).
// - A normal release never clears the mark; only `clear_poison()` does.
// - `lock()` always hands out the guard; `Guard::poisoned()` reports the mark as it was when the
//   lock was taken. Not re-entrant: a holder must not lock again on the same thread.
// Safe to use from any thread.
template <typename T>
class PoisonMutex {
 public:
  class Guard {
   public:
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          uncaught_at_lock_(other.uncaught_at_lock_),
          poisoned_(other.poisoned_) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_ == nullptr) return;
      if (std::uncaught_exceptions() > uncaught_at_lock_) owner_->poisoned_.store(true);
      owner_->mutex_.unlock();
    }

    // Whether the mutex was marked when this guard took it.
    [[nodiscard]] bool poisoned() const noexcept { return poisoned_; }
    [[nodiscard]] T& operator*() const noexcept { return owner_->value_; }
    [[nodiscard]] T* operator->() const noexcept { return &owner_->value_; }
    [[nodiscard]] T& value() const noexcept { return owner_->value_; }

   private:
    friend class PoisonMutex;
    explicit Guard(PoisonMutex& owner)
        : owner_(&owner), uncaught_at_lock_(std::uncaught_exceptions()) {
      owner.mutex_.lock();
      poisoned_ = owner.poisoned_.load();
    }
    // Takes over a mutex the caller has locked already.
    Guard(PoisonMutex& owner, std::adopt_lock_t)
        : owner_(&owner),
          uncaught_at_lock_(std::uncaught_exceptions()),
          poisoned_(owner.poisoned_.load()) {}

    PoisonMutex* owner_;
    int uncaught_at_lock_;
    bool poisoned_ = false;
  };

  PoisonMutex() = default;
  template <typename... Args>
  explicit PoisonMutex(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
  PoisonMutex(const PoisonMutex&) = delete;
  PoisonMutex& operator=(const PoisonMutex&) = delete;

  // Blocks until the value is free; the guard unlocks when it goes.
  [[nodiscard]] Guard lock() { return Guard(*this); }
  // The guard when the value is free now, else none; never blocks.
  [[nodiscard]] std::optional<Guard> try_lock() {
    if (!mutex_.try_lock()) return std::nullopt;
    return std::optional<Guard>(Guard(*this, std::adopt_lock));
  }
  [[nodiscard]] bool is_poisoned() const noexcept { return poisoned_.load(); }
  // Removes the mark; callers do so after repairing the value.
  void clear_poison() noexcept { poisoned_.store(false); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace quivra_desktop_lib::support

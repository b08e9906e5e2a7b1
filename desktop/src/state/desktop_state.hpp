#pragma once

#include <memory>

#include "environment.hpp"
#include "quivra_core/clock.hpp"
#include "state/inner_state.hpp"
#include "support/poison_mutex.hpp"

namespace quivra_desktop_lib {

namespace state {

// The one shared application state: one mutex around one `InnerState`, created at start and never
// replaced. The mutex remembers a holder that left through an exception (a fault).
class DesktopState {
 public:
  using Guard = support::PoisonMutex<InnerState>::Guard;

  DesktopState(std::shared_ptr<const quivra_core::Clock> clock, const Environment& env)
      : inner_(std::in_place, std::move(clock), env) {}

  // Locks without repairing: `Guard::poisoned()` tells whether an earlier holder faulted. For the
  // few callers that repair in their own way (the companion socket wipes without changing the
  // status sentence); every other caller uses `lock_state`. Blocks until the lock is free.
  [[nodiscard]] Guard lock_raw() { return inner_.lock(); }
  // `lock_raw` that never waits: none while another holder has the lock. For checks of who holds
  // it (the lock rule's tests); it repairs nothing either.
  [[nodiscard]] std::optional<Guard> try_lock_raw() { return inner_.try_lock(); }
  // Removes the fault mark; only after the state has been repaired under the lock.
  void clear_fault() noexcept { inner_.clear_poison(); }

 private:
  support::PoisonMutex<InnerState> inner_;
};

}  // namespace state

// The way to lock the state. Blocks until the lock is free; after a fault it wipes all in-memory
// data (`shred_all_ram`), sets the status sentence to say so and clears the mark. Never fails. Not
// re-entrant: a holder must not lock again.
//
// Nothing that waits on a socket, a child process or the clipboard's owner runs while the lock is
// held: every command, the tray and the companion socket wait behind it. Tier 2 and Tier 3 run
// between two locked sections (`tier2_outside_lock` for the watcher and the socket); the second
// section checks `shred_generation` and drops a result planned before a shred. Bounded calls to
// the display server (the conditional clipboard write) stay inside, so the write and the state
// that records it change together.
[[nodiscard]] state::DesktopState::Guard lock_state(state::DesktopState& state);

}  // namespace quivra_desktop_lib

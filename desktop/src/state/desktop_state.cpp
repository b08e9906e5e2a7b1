/*
 * Locks the shared state and, when an earlier holder faulted, repairs it before the guard is
 * handed on.
 */
#include "state/desktop_state.hpp"

namespace quivra_desktop_lib {

state::DesktopState::Guard lock_state(state::DesktopState& state) {
  state::DesktopState::Guard guard = state.lock_raw();
  if (guard.poisoned()) {
    guard->shred_all_ram();
    guard->last_event_summary = state::kLockRecoverySummary;
    // Runs after the wipe and the new sentence, so the mark goes only once the state is repaired.
    state.clear_fault();
  }
  return guard;
}

}  // namespace quivra_desktop_lib

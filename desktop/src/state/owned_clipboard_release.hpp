#pragma once

#include "platform/desktop_platform.hpp"
#include "state/inner_state.hpp"

namespace quivra_desktop_lib::state {

// Takes the application's own item off the clipboard when history or vault data is wiped: clears
// the clipboard only if its change count is still the one of `owned_clipboard`, of the last own
// write or of `unreleased_count`, records the count after the clear, and forgets
// `owned_clipboard`. A clipboard that another application changed since is left alone without a
// message; with no record the clipboard is not touched at all. When the backend fails the clear,
// the trace says so and `unreleased_count` keeps the count for the watcher to clear later. Call
// with the state lock held.
void release_owned_clipboard(InnerState& state, platform::DesktopPlatform& platform);

}  // namespace quivra_desktop_lib::state

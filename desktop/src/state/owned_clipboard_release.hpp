#pragma once

#include "platform/desktop_platform.hpp"
#include "state/inner_state.hpp"

namespace quivra_desktop_lib::state {

// Takes the application's own item off the clipboard when history or vault data is wiped: clears
// the clipboard only if its change count is still the one of `owned_clipboard` or of the last own
// write, records the count after the clear, and forgets `owned_clipboard`. A clipboard that
// another application changed since is left alone without a message; with neither record the
// clipboard is not touched at all. Call with the state lock held.
void release_owned_clipboard(InnerState& state, platform::DesktopPlatform& platform);

}  // namespace quivra_desktop_lib::state

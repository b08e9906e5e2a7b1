#include "state/owned_clipboard_release.hpp"

#include "platform/clipboard.hpp"

namespace quivra_desktop_lib::state {

void release_owned_clipboard(InnerState& state, platform::DesktopPlatform& platform) {
  const auto expected = state.owned_clipboard ? std::optional(state.owned_clipboard->change_count)
                                              : state.own_write_change_count;
  if (expected) {
    if (auto cleared = platform::clear_clipboard_if_unchanged(platform, *expected)) {
      state.own_write_change_count = *cleared;
    }
  }
  state.owned_clipboard.reset();
}

}  // namespace quivra_desktop_lib::state

#include "state/owned_clipboard_release.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "platform/clipboard.hpp"
#include "support/trace.hpp"

namespace quivra_desktop_lib::state {

void release_owned_clipboard(InnerState& state, platform::DesktopPlatform& platform) {
  // The clipboard shows at most one of these. Our last write counts too when it came after the
  // owned item (a rehydration written over our scrubbed text leaves the record behind), and so
  // does an item an earlier wipe failed to clear: their real values must not stay.
  const std::array<std::optional<std::int64_t>, 3> ours = {
      state.owned_clipboard ? std::optional(state.owned_clipboard->change_count) : std::nullopt,
      state.own_write_change_count, state.unreleased_count};
  state.owned_clipboard.reset();
  state.unreleased_count.reset();
  for (std::size_t i = 0; i < ours.size(); ++i) {
    const std::optional<std::int64_t> expected = ours[i];
    if (!expected || std::find(ours.begin(), ours.begin() + i, expected) != ours.begin() + i) {
      continue;
    }
    const auto cleared = platform::try_clear_clipboard(platform, *expected);
    if (cleared) {
      state.own_write_change_count = *cleared;
      return;
    }
    if (cleared.error().kind == platform::ClipboardRefusal::Kind::failed) {
      support::trace("taking our item off the clipboard failed (" + cleared.error().message +
                     "); trying again on the next tick");
      state.unreleased_count = *expected;
      return;
    }
  }
}

}  // namespace quivra_desktop_lib::state

#include "state/owned_clipboard_release.hpp"

#include <cstdint>
#include <optional>

#include "platform/clipboard.hpp"

namespace quivra_desktop_lib::state {

void release_owned_clipboard(InnerState& state, platform::DesktopPlatform& platform) {
  const auto clear_if_shown = [&](std::int64_t expected) {
    const auto cleared = platform::clear_clipboard_if_unchanged(platform, expected);
    if (cleared) state.own_write_change_count = *cleared;
    return cleared.has_value();
  };
  const std::optional<std::int64_t> owned =
      state.owned_clipboard ? std::optional(state.owned_clipboard->change_count) : std::nullopt;
  const std::optional<std::int64_t> written = state.own_write_change_count;
  // Our last write counts too when it came after the owned item (a rehydration written over our
  // scrubbed text leaves the record behind): its real values must not stay.
  const bool cleared = owned && clear_if_shown(*owned);
  if (!cleared && written && written != owned) clear_if_shown(*written);
  state.owned_clipboard.reset();
}

}  // namespace quivra_desktop_lib::state

#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "app_handle.hpp"
#include "platform/desktop_platform.hpp"
#include "state/inner_state.hpp"

// Our own clipboard writes and clears. Each one that happens records the new change count in the
// state (lock held), so the watcher does not take our own item for a new copy.
namespace quivra_desktop_lib::clipboard {

// Clears the clipboard if it still shows `expected`. Returns the new count, or the refusal
// (platform::try_clear_clipboard's): a newer item kept, or the backend's failure.
[[nodiscard]] std::expected<std::int64_t, platform::ClipboardRefusal> clear_own_if_unchanged(
    const AppHandle& app, state::InnerState& state, std::int64_t expected);

// Writes `text` as our own item (transient when `mark_transient`) if the clipboard still shows
// `expected`. Returns the new count, or the refusal (platform::try_write_clipboard's).
[[nodiscard]] std::expected<std::int64_t, platform::ClipboardRefusal> write_own_if_unchanged(
    const AppHandle& app, state::InnerState& state, std::string_view text, std::int64_t expected,
    bool mark_transient);

}  // namespace quivra_desktop_lib::clipboard

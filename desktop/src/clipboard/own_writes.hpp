#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app_handle.hpp"
#include "state/inner_state.hpp"

// Our own clipboard writes and clears. Each one that happens records the new change count in the
// state (lock held), so the watcher does not take our own item for a new copy.
namespace quivra_desktop_lib::clipboard {

// Clears the clipboard if it still shows `expected`. Returns the new count, or none when a newer
// item was kept (or the backend failed); that refusal is not an error for any caller.
std::optional<std::int64_t> clear_own_if_unchanged(const AppHandle& app, state::InnerState& state,
                                                   std::int64_t expected);

// Writes `text` as our own item (transient when `mark_transient`) if the clipboard still shows
// `expected`. Returns the new count, or the platform's refusal text.
[[nodiscard]] std::expected<std::int64_t, std::string> write_own_if_unchanged(
    const AppHandle& app, state::InnerState& state, std::string_view text, std::int64_t expected,
    bool mark_transient);

}  // namespace quivra_desktop_lib::clipboard

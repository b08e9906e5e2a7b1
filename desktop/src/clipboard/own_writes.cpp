/*
 * Wraps the platform's conditional clipboard clear and write, passing the expected change count.
 * On success each wrapper stores the returned count in own_write_change_count; on failure it
 * returns the refusal and leaves state untouched.
 */
#include "clipboard/own_writes.hpp"

#include "platform/clipboard.hpp"

namespace quivra_desktop_lib::clipboard {

std::expected<std::int64_t, platform::ClipboardRefusal> clear_own_if_unchanged(
    const AppHandle& app, state::InnerState& state, std::int64_t expected) {
  auto cleared = platform::try_clear_clipboard(app.platform(), expected);
  if (cleared) state.own_write_change_count = *cleared;
  return cleared;
}

std::expected<std::int64_t, platform::ClipboardRefusal> write_own_if_unchanged(
    const AppHandle& app, state::InnerState& state, std::string_view text, std::int64_t expected,
    bool mark_transient) {
  auto written = platform::try_write_clipboard(app.platform(), text, expected, mark_transient);
  if (written) state.own_write_change_count = *written;
  return written;
}

}  // namespace quivra_desktop_lib::clipboard

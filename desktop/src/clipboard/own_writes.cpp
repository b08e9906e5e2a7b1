#include "clipboard/own_writes.hpp"

#include "platform/clipboard.hpp"

namespace quivra_desktop_lib::clipboard {

std::optional<std::int64_t> clear_own_if_unchanged(const AppHandle& app, state::InnerState& state,
                                                   std::int64_t expected) {
  const auto cleared = platform::clear_clipboard_if_unchanged(app.platform(), expected);
  if (!cleared) return std::nullopt;
  state.own_write_change_count = *cleared;
  return *cleared;
}

std::expected<std::int64_t, std::string> write_own_if_unchanged(const AppHandle& app,
                                                                state::InnerState& state,
                                                                std::string_view text,
                                                                std::int64_t expected,
                                                                bool mark_transient) {
  auto written =
      platform::write_clipboard_if_unchanged(app.platform(), text, expected, mark_transient);
  if (written) state.own_write_change_count = *written;
  return written;
}

}  // namespace quivra_desktop_lib::clipboard

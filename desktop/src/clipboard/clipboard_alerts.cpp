/*
 * Forwards a clipboard alert to the toast dispatcher. It copies the alert's kind and title views
 * into owned strings and passes the state's overlay notification settings along with the message,
 * source app, counts and optional preview.
 */
#include "clipboard/clipboard_alerts.hpp"

#include <utility>

#include "toast/alert_dispatcher.hpp"

namespace quivra_desktop_lib::clipboard {

void raise_alert(const AppHandle& app, const state::InnerState& state, AlertKind alert,
                 std::string message, std::string source_app, std::uint64_t token_count,
                 std::int64_t byte_delta, std::optional<std::string> safe_preview) {
  toast::dispatch_clipboard_alert(
      app, state.overlay_notifications, std::string(alert.kind), std::string(alert.title),
      std::move(message), std::move(source_app), token_count, byte_delta, std::move(safe_preview));
}

}  // namespace quivra_desktop_lib::clipboard

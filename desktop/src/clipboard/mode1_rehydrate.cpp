/*
 * Restores private values into the clipboard text through the session vault's rehydrate and writes
 * the result back to the clipboard. perform_clipboard_rehydrate keeps a fixed order: bypass
 * checks, a read and input size checks, then, under the state lock, the vault call, counters,
 * output checks, a conditional write, the summary, an alert and an event. Bypass, empty and
 * shredded cases come back as responses, while read, size and write failures come back as error
 * strings.
 */
#include <utility>

#include "clipboard/action_response.hpp"
#include "clipboard/clipboard_alerts.hpp"
#include "clipboard/clipboard_events.hpp"
#include "clipboard/mode1_clipboard.hpp"
#include "clipboard/own_writes.hpp"
#include "clipboard/password_managers.hpp"
#include "platform/clipboard.hpp"
#include "platform/pasteboard_types.hpp"
#include "state/status_builder.hpp"

namespace quivra_desktop_lib::clipboard {

namespace {

using router::RouteAction;

constexpr std::string_view kRefusedSummary =
    "Refused rehydrate: RAM vault was cryptographically shredded.";

// Singular only for exactly one: 1 and key K give "1 private value re-added locally · ready to
// paste (K)", while 3 gives "3 private values …".
std::string restored_message(std::uint64_t restored, std::string_view paste_key) {
  return std::to_string(restored) + " private " + (restored == 1 ? "value" : "values") +
         " re-added locally \u00B7 ready to paste (" + std::string(paste_key) + ")";
}

}  // namespace

std::expected<state::ClipboardActionResponse, std::string> perform_clipboard_rehydrate(
    const AppHandle& app) {
  platform::DesktopPlatform& platform = app.platform();
  const platform::FrontmostApp front = platform::frontmost_app(platform);
  // While Secure Input is on or a password manager is in front, the clipboard is not read at all
  // and a passthrough response is returned.
  if (platform.secure_input_active() || is_password_manager(front.identifier)) {
    return action_response(false, std::string(kBypassedSummary), false, 0, 0, front,
                           RouteAction::passthrough);
  }
  auto read = platform::read_clipboard(platform, true);
  if (!read) {
    // Only a change during the read gets its own message; every other read failure is reported as
    // the owner not answering.
    return std::unexpected(std::string(read.error() == platform::ReadFailure::changed
                                           ? platform::kChangedMidReadMessage
                                           : kOwnerSilentRehydrateMessage));
  }
  // An image only has nothing to rehydrate; writing its empty text back would destroy it.
  if (!*read || (!(*read)->oversized && (*read)->text.empty())) {
    return action_response(false, std::string(kNothingToRehydrateSummary), false, 0, 0, front,
                           RouteAction::pseudonymise);
  }
  const platform::ClipboardSnapshot snapshot = std::move(**read);
  const std::string_view text = snapshot.text.view();
  if (snapshot.oversized || text.size() > platform::kClipboardTextCap) {
    return std::unexpected(std::string(kRehydrateInputCapMessage));
  }

  const auto shared = app.state<state::DesktopState>();
  if (!shared) return std::unexpected(std::string(kStateNotRegisteredMessage));
  // The guard lives to the end of the function, so the write, the alert and the event all happen
  // with the state locked.
  auto guard = lock_state(*shared);
  state::InnerState& s = *guard;
  quivra_core::vault::RehydrateOutcome rehydrated = s.vault.rehydrate_with_linkctx(text);
  // Counted before any check below: a refused output still reports what it planned.
  s.counters.linkctx_withheld += rehydrated.withheld_in_links;
  s.counters.auto_rehydrated_count += rehydrated.restored;

  // A shredded vault gives a fail-closed response and an event; the clipboard is left as it was
  // read.
  if (rehydrated.refused_shredded) {
    s.last_event_summary = kRefusedSummary;
    auto response = action_response(false, std::string(kRefusedSummary), true, 0, 0, front,
                                    RouteAction::fail_closed);
    emit_clipboard_event(app, response);
    return response;
  }
  // Either the vault's flag or the measured length refuses the output, and nothing is written.
  if (rehydrated.output_limit_exceeded ||
      rehydrated.text.size() > quivra_core::vault::kRehydrateOutputLimit) {
    return std::unexpected(std::string(kRehydrateOutputCapMessage));
  }

  // With nothing restored and identical text, the write and the response still happen, but no
  // alert is raised.
  const bool changed = rehydrated.restored > 0 || rehydrated.text != text;
  // The snapshot's change count ties the write to the clipboard as it was read.
  const auto written =
      write_own_if_unchanged(app, s, rehydrated.text.view(), snapshot.change_count, true);
  const std::int64_t delta = byte_delta(rehydrated.text.size(), text.size());
  // The size was taken just before this, and the wipe runs whether or not the write succeeded, so
  // restored values do not stay in this buffer.
  rehydrated.text.wipe();
  if (!written) return std::unexpected(written.error().message);

  // For 2 restored and 1 withheld: "Rehydrated 2 token(s) locally · 1 LinkCtx exfil withheld".
  s.last_event_summary = "Rehydrated " + std::to_string(rehydrated.restored) +
                         " token(s) locally \u00B7 " +
                         std::to_string(rehydrated.withheld_in_links) + " LinkCtx exfil withheld";
  if (changed) {
    raise_alert(app, s, kPiiRestoredAlert,
                restored_message(rehydrated.restored, platform.display_texts().paste_key),
                front.name, rehydrated.restored, delta);
  }
  auto response = action_response(true, s.last_event_summary, false, rehydrated.restored, 0, front,
                                  RouteAction::pseudonymise);
  emit_clipboard_event(app, response);
  return response;
}

}  // namespace quivra_desktop_lib::clipboard

// What the watcher does when the backend fails it: a write or clear refused, or the clipboard
// lost altogether.
#include <string>
#include <utility>

#include "app_identity.hpp"
#include "clipboard/clipboard_alerts.hpp"
#include "clipboard/clipboard_events.hpp"
#include "clipboard/own_writes.hpp"
#include "clipboard/watcher_steps.hpp"
#include "support/trace.hpp"

namespace quivra_desktop_lib::clipboard::detail {

namespace {

constexpr std::string_view kProtectionOffSentence = "Clipboard protection is off: ";
constexpr std::string_view kProtectionBackSentence = "Clipboard protection is back";
constexpr std::string_view kProtectionOffTooltip = "Quivra \u2014 Clipboard protection is off: ";

}  // namespace

bool failed_in_backend(WatcherLocal& local, const platform::ClipboardRefusal& refusal,
                       std::string_view what, std::int64_t count) {
  if (refusal.kind != platform::ClipboardRefusal::Kind::failed) return false;
  // Tried again on every tick while it fails: once is enough to say.
  if (local.failed_write_at != count) {
    support::trace("the clipboard " + std::string(what) + " failed (" + refusal.message +
                   "); trying again on the next tick");
  }
  local.failed_write_at = count;
  return true;
}

void retry_release(const AppHandle& app, state::InnerState& s) {
  if (!s.unreleased_count) return;
  const auto cleared = clear_own_if_unchanged(app, s, *s.unreleased_count);
  // A newer item is someone else's to keep.
  if (cleared || cleared.error().kind == platform::ClipboardRefusal::Kind::changed) {
    s.unreleased_count.reset();
  }
}

void watch_clipboard_fault(const AppHandle& app, state::DesktopState& shared, WatcherLocal& local) {
  std::optional<std::string> fault = app.platform().clipboard_fault();
  if (fault == local.clipboard_fault) return;
  local.clipboard_fault = std::move(fault);
  auto guard = lock_state(shared);
  state::InnerState& s = *guard;
  if (!local.clipboard_fault) {
    support::trace("clipboard protection is back");
    app.shell().set_tray_tooltip(kOwnTrayId, kOwnTrayTooltip);
    announce(app, s, std::string(kProtectionBackSentence));
    return;
  }
  const std::string& reason = *local.clipboard_fault;
  support::trace("clipboard protection is off: " + reason);
  app.shell().set_tray_tooltip(kOwnTrayId, std::string(kProtectionOffTooltip) + reason);
  const std::string sentence = std::string(kProtectionOffSentence) + reason;
  announce(app, s, sentence);
  // The alert names no application: the fault is our own.
  raise_alert(app, s, kProtectionOffAlert, sentence, "", 0, 0);
}

}  // namespace quivra_desktop_lib::clipboard::detail

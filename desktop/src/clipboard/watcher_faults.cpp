// What the watcher does when the backend fails a write or clear of ours.
#include <string>

#include "clipboard/own_writes.hpp"
#include "clipboard/watcher_steps.hpp"
#include "support/trace.hpp"

namespace quivra_desktop_lib::clipboard::detail {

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

}  // namespace quivra_desktop_lib::clipboard::detail

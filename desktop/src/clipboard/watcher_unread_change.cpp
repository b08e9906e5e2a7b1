#include "clipboard/clipboard_alerts.hpp"
#include "clipboard/clipboard_events.hpp"
#include "clipboard/own_writes.hpp"
#include "clipboard/watcher_steps.hpp"
#include "platform/clipboard.hpp"

namespace quivra_desktop_lib::clipboard::detail {

namespace {

constexpr std::string_view kUnreadableClearedSummary =
    "Fail-closed: Mode 2 cleared unreadable clipboard (owner did not answer)";

// Notes the failed read in `local.unread`, keeping the first try's time while the same copy is
// waited for. A copy that changed under the read, or under the one before, is followed to the
// change now there: a new count alone does not start a new wait.
void note_failed_read(WatcherLocal& local, std::int64_t count, std::int64_t current,
                      std::chrono::nanoseconds started, bool changed) {
  auto& unread = local.unread;
  if (unread && (changed || unread->changed_under_read || unread->count == count)) {
    unread->count = current;
    unread->changed_under_read = changed;
    return;
  }
  unread = WatcherLocal::UnreadChange{current, started, changed};
}

}  // namespace

bool owner_answer_overdue(const AppHandle& app, WatcherLocal& local, std::int64_t count,
                          std::chrono::nanoseconds started) {
  note_failed_read(local, count, platform::clipboard_sequence(app.platform()), started, true);
  return app.clock().monotonic_now() - local.unread->since >= kOwnerAnswerLimit;
}

ChangeStepEnd on_failed_read(const AppHandle& app, state::DesktopState& shared, WatcherLocal& local,
                             std::int64_t count, std::chrono::nanoseconds started,
                             platform::ReadFailure failure) {
  const bool changed = failure == platform::ReadFailure::changed;
  const std::int64_t current = changed ? platform::clipboard_sequence(app.platform()) : count;
  note_failed_read(local, count, current, started, changed);
  // `last_seen_count` stays behind, so the next tick asks again.
  if (app.clock().monotonic_now() - local.unread->since < kOwnerAnswerLimit) {
    return ChangeStepEnd::focus_step;
  }
  const platform::FrontmostApp source = platform::copy_source_app(app.platform());
  auto guard = lock_state(shared);
  state::InnerState& s = *guard;
  const auto cleared = clear_own_if_unchanged(app, s, current);
  // A newer item took its place: it is read on the next tick, and cleared at once if that read
  // fails on a change again. A clear the backend failed is tried again on the next tick.
  if (!cleared) {
    (void)failed_in_backend(local, cleared.error(), "clear", current);
    return ChangeStepEnd::end_tick;
  }
  local.unread.reset();
  local.last_seen_count = *cleared;
  s.owned_clipboard.reset();
  ++s.counters.fail_closed_blocks;
  const std::string sentence(kUnreadableClearedSummary);
  announce(app, s, sentence);
  // Unlike an oversized copy, this one vanished without the user seeing why.
  raise_alert(app, s, kBlockedAlert, sentence, source.name, 0, 0);
  return ChangeStepEnd::end_tick;
}

}  // namespace quivra_desktop_lib::clipboard::detail

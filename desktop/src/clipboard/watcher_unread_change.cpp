#include "clipboard/clipboard_alerts.hpp"
#include "clipboard/clipboard_events.hpp"
#include "clipboard/own_writes.hpp"
#include "clipboard/watcher_steps.hpp"
#include "platform/clipboard.hpp"

namespace quivra_desktop_lib::clipboard::detail {

namespace {

constexpr std::string_view kUnreadableClearedSummary =
    "Fail-closed: Mode 2 cleared unreadable clipboard (owner did not answer)";

}  // namespace

ChangeStepEnd on_unanswered_read(const AppHandle& app, state::DesktopState& shared,
                                 WatcherLocal& local, std::int64_t count,
                                 std::chrono::nanoseconds started) {
  if (!local.unread || local.unread->count != count) local.unread = {count, started};
  // `last_seen_count` stays behind, so the next tick asks again.
  if (app.clock().monotonic_now() - local.unread->since < kOwnerAnswerLimit) {
    return ChangeStepEnd::focus_step;
  }
  local.unread.reset();
  const platform::FrontmostApp source = platform::frontmost_app(app.platform());
  auto guard = lock_state(shared);
  state::InnerState& s = *guard;
  const auto cleared = clear_own_if_unchanged(app, s, count);
  // A newer item took its place: it is read on the next tick.
  if (!cleared) return ChangeStepEnd::end_tick;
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

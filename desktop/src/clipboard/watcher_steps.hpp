#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "app_handle.hpp"
#include "clipboard/mode2_watcher.hpp"
#include "platform/clipboard.hpp"
#include "state/desktop_state.hpp"
#include "state/operating_mode.hpp"
#include "tiers/tier_environment.hpp"

// The parts of one watcher tick; only the tick calls them.
namespace quivra_desktop_lib::clipboard::detail {

// The four settings read once per tick.
struct WatcherSwitches {
  state::OperatingMode mode = state::OperatingMode::clipboard_manager;
  bool shield_armed = true;
  bool auto_scrub = true;
  bool auto_rehydrate = true;
};

enum class ChangeStepEnd { focus_step, end_tick };

// The tiers for scrubbing the copy with change count `count`: their wait on the sidecar ends as
// soon as the clipboard no longer shows that copy.
[[nodiscard]] tiers::TierEnvironment tiers_for_copy(const AppHandle& app, const WatcherLocal& local,
                                                    std::int64_t count);

// A newly copied item: scrubbed, recorded and answered on the clipboard, at the pace
// WatcherPace keeps (`tick`: this pass is the tick, not a change pass between ticks).
[[nodiscard]] ChangeStepEnd run_change_step(const AppHandle& app, state::DesktopState& shared,
                                            WatcherLocal& local, const WatcherSwitches& switches,
                                            bool tick);

// The read of change `count`, begun at `started`, ended because the clipboard changed under it.
// Notes the failure as `on_failed_read` does; true once kOwnerAnswerLimit has passed since the
// first failed try, when the copy now there is read once more before anything is cleared.
[[nodiscard]] bool owner_answer_overdue(const AppHandle& app, WatcherLocal& local,
                                        std::int64_t count, std::chrono::nanoseconds started);

// The read of change `count`, begun at `started`, ended with `failure`: its owner did not hand
// over the item in time, or the clipboard changed under the read. The clipboard is read again on
// later ticks until kOwnerAnswerLimit has passed since the first failed try, then the item is
// cleared as unreadable, if the clipboard still shows the change last tried (or, after a change,
// the one now there).
[[nodiscard]] ChangeStepEnd on_failed_read(const AppHandle& app, state::DesktopState& shared,
                                           WatcherLocal& local, std::int64_t count,
                                           std::chrono::nanoseconds started,
                                           platform::ReadFailure failure);

// Our write or clear (`what`: "write" or "clear") tried at change `count` was refused. True when
// the backend failed it, which a newer item is not: the trace says so, once for each count, and
// the caller leaves the item for the next tick to try again.
[[nodiscard]] bool failed_in_backend(WatcherLocal& local, const platform::ClipboardRefusal& refusal,
                                     std::string_view what, std::int64_t count);

// Clears our own item that a wipe could not take off the clipboard, while the clipboard still
// shows it (lock held). Kept for the next pass only while the backend keeps failing.
void retry_release(const AppHandle& app, state::InnerState& s);

// Looks whether the backend still holds the clipboard. When it loses its hold, or its reason
// changes, and when it holds it again, the trace, the status sentence, the tray's tooltip and (on
// a loss) an alert say so, once.
void watch_clipboard_fault(const AppHandle& app, state::DesktopState& shared, WatcherLocal& local);

// Another application came to the front: our own item is swapped, or a reply holding live
// placeholders is rehydrated for a trusted application.
void run_focus_step(const AppHandle& app, state::DesktopState& shared, WatcherLocal& local,
                    const WatcherSwitches& switches);

}  // namespace quivra_desktop_lib::clipboard::detail

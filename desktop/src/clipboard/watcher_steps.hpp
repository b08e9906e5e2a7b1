#pragma once

#include <chrono>
#include <cstdint>

#include "app_handle.hpp"
#include "clipboard/mode2_watcher.hpp"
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

// A newly copied item: scrubbed, recorded and answered on the clipboard.
[[nodiscard]] ChangeStepEnd run_change_step(const AppHandle& app, state::DesktopState& shared,
                                            WatcherLocal& local, const WatcherSwitches& switches);

// The owner of change `count` did not hand over its item in time (the read began at `started`):
// the change is read again on later ticks until kOwnerAnswerLimit has passed since the first try,
// then the item is cleared as unreadable, if the clipboard still shows it.
[[nodiscard]] ChangeStepEnd on_unanswered_read(const AppHandle& app, state::DesktopState& shared,
                                               WatcherLocal& local, std::int64_t count,
                                               std::chrono::nanoseconds started);

// Another application came to the front: our own item is swapped, or a reply holding live
// placeholders is rehydrated for a trusted application.
void run_focus_step(const AppHandle& app, state::DesktopState& shared, WatcherLocal& local,
                    const WatcherSwitches& switches);

}  // namespace quivra_desktop_lib::clipboard::detail

#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "app_handle.hpp"
#include "clipboard/watcher_pace.hpp"
#include "tiers/loopback_cancel.hpp"

// The Mode 2 clipboard watcher: every 200 ms it enforces the history's age limit and the vault's
// lifetime, scrubs and records what the user copies, and swaps our own clipboard item when another
// application comes to the front. A copy is handled as soon as the platform reports it when no
// change was met in the last 200 ms, else at the next tick; a program that keeps changing the
// clipboard is read less often (WatcherPace). A write or clear the backend fails is tried again on
// the next tick while the clipboard still shows the same item, and each tick looks whether the
// backend still holds the clipboard at all, and says so when it does not. It reaches the shared
// state through the handle on every pass.
namespace quivra_desktop_lib::clipboard {

inline constexpr std::chrono::milliseconds kWatcherInterval{200};
// How long after a change its owner may take to hand over the item before the watcher clears it
// as unreadable: the real value must not stay pasteable because its owner is slow.
inline constexpr std::chrono::seconds kOwnerAnswerLimit{5};
inline constexpr std::string_view kSpawnFailedMessage = "failed to spawn thread";
inline constexpr std::string_view kRunningMessage = "the clipboard watcher runs already";

// What the watcher thread keeps for itself between ticks.
struct WatcherLocal {
  // The clipboard change count already handled.
  std::int64_t last_seen_count = 0;
  // The identifier of the application in front at the last focus check.
  std::string last_front_identifier;
  // A change whose owner has not handed over its item yet, and when the watcher first tried to
  // read it (monotonic clock). A copy that changes under the read is followed to the change now
  // there with the first try's time kept, until a read succeeds: an owner that takes the
  // clipboard again on every request is as unreadable as one that never answers. Past the limit,
  // the copy a change left is still read once before it is cleared.
  struct UnreadChange {
    std::int64_t count = 0;
    std::chrono::nanoseconds since{0};
    // The last read ended because the clipboard changed under it.
    bool changed_under_read = false;
  };
  std::optional<UnreadChange> unread;
  // When changes are read, and whose are read less often.
  WatcherPace pace;
  // The state's shred generation at the last pass; none before the first.
  std::optional<std::uint64_t> shred_generation;
  // The change count at which the backend last failed a write or clear of ours: a pass that tries
  // again at that count does not trace the failure a second time.
  std::optional<std::int64_t> failed_write_at;
  // Why the backend cannot hold the clipboard, as last announced; none while it can.
  std::optional<std::string> clipboard_fault;
  // Raised by the platform's change listener: a copy's wait on the sidecar ends once a newer copy
  // is there, so the newer one is not left raw behind it. Absent when nothing listens.
  std::shared_ptr<const tiers::LoopbackCancel> newer_copy;
  // The watcher's stop: once requested, a copy's wait on the sidecar ends as for a newer copy.
  std::stop_token stop;
};

// The watcher's starting point: the current change count (an item already on the clipboard is not
// processed) and the application now in front.
[[nodiscard]] WatcherLocal watcher_init(const AppHandle& app);

// One tick. Does nothing when no DesktopState is registered. May throw only what the platform or
// shell throws; a tick that throws with the state locked leaves the lock marked, and the next lock
// wipes all in-memory data.
void watcher_tick(const AppHandle& app, WatcherLocal& local);

// `watcher_tick` that swallows whatever the tick throws; false when it threw.
bool watcher_tick_guarded(const AppHandle& app, WatcherLocal& local) noexcept;

// The part of a tick that a clipboard change calls for: the limits, the Secure Input, shield and
// mode checks, then the change step; the focus step waits for the tick. Does nothing when a pass
// met a change less than kChangePassSpacing ago: the change waits for the tick. Swallows what it
// throws, as `watcher_tick_guarded` does.
bool watcher_on_clipboard_change(const AppHandle& app, WatcherLocal& local) noexcept;

// The watcher's loop on the calling thread until `stop` is requested: a tick every `interval`,
// and `watcher_on_clipboard_change` whenever the platform reports another client's change. A
// pass under way when the stop comes still ends, without waiting on the sidecar.
void run_mode2_watcher(const AppHandle& app, WatcherLocal local, std::chrono::milliseconds interval,
                       std::stop_token stop);

// Starts the watcher: its starting point is taken now, then a thread of its own ticks every
// kWatcherInterval until `stop_mode2_watcher`; the thread is kept with `app`. Error:
// kSpawnFailedMessage when no thread can be created, kRunningMessage when `app` has one already.
[[nodiscard]] std::expected<void, std::string> start_mode2_watcher(AppHandle app);

// Ends the watcher `start_mode2_watcher` started for `app` and waits until its thread has ended,
// so nothing reads or writes the clipboard any more. Harmless when repeated or when none runs.
void stop_mode2_watcher(const AppHandle& app);

}  // namespace quivra_desktop_lib::clipboard

#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app_handle.hpp"

// The Mode 2 clipboard watcher: every 200 ms it enforces the history's age limit and the vault's
// lifetime, scrubs and records what the user copies, and swaps our own clipboard item when another
// application comes to the front. It reaches the shared state through the handle on every tick.
namespace quivra_desktop_lib::clipboard {

inline constexpr std::chrono::milliseconds kWatcherInterval{200};
// How long after a change its owner may take to hand over the item before the watcher clears it
// as unreadable: the real value must not stay pasteable because its owner is slow.
inline constexpr std::chrono::seconds kOwnerAnswerLimit{5};
inline constexpr std::string_view kSpawnFailedMessage = "failed to spawn thread";

// What the watcher thread keeps for itself between ticks.
struct WatcherLocal {
  // The clipboard change count already handled.
  std::int64_t last_seen_count = 0;
  // The identifier of the application in front at the last focus check.
  std::string last_front_identifier;
  // A change whose owner has not handed over its item yet, and when the watcher first tried to
  // read it (monotonic clock).
  struct UnreadChange {
    std::int64_t count = 0;
    std::chrono::nanoseconds since{0};
  };
  std::optional<UnreadChange> unread;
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

// Starts the watcher: its starting point is taken now, then a detached thread that owns `app` ticks
// every kWatcherInterval for the life of the process. Error: kSpawnFailedMessage when no thread
// can be created.
[[nodiscard]] std::expected<void, std::string> start_mode2_watcher(AppHandle app);

}  // namespace quivra_desktop_lib::clipboard

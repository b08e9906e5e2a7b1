#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

// How often the Mode 2 watcher reads the clipboard's changes. A copy after a quiet moment is read
// at once; changes that follow a read closely wait for the tick. A program that changes the
// clipboard all the time, or puts back what the watcher just answered, is read less and less
// often: the watcher cannot stop it, only decline to fight it. Nothing here touches the platform.
namespace quivra_desktop_lib::clipboard {

// A change pass between ticks reads only when no pass met a change this long ago or less.
inline constexpr std::chrono::milliseconds kChangePassSpacing{200};
// One owner's changes in every tick for this long: no person copies so.
inline constexpr std::chrono::seconds kFightSpan{2};
// Put-backs of what the watcher just answered, in a row, that make it back off.
inline constexpr int kPutBacksToBackOff = 3;
// The wait between reads of a backed-off owner's changes: it doubles after each read, up to the
// longest.
inline constexpr std::chrono::milliseconds kFirstBackOff{2000};
inline constexpr std::chrono::seconds kLongestBackOff{5};

// What the watcher keeps about its own pace between passes (monotonic times).
struct WatcherPace {
  // When a pass last met a change to read, and when the last read of a change ended.
  std::optional<std::chrono::nanoseconds> last_change_pass;
  std::optional<std::chrono::nanoseconds> last_read;
  // The change count at the last tick: a tick that finds another met a change made since. Reads
  // between ticks leave it, so a tick that comes just after a read and our answer to it still
  // counts the changes of the whole tick.
  std::int64_t mark = 0;
  // The owner that has changed the clipboard in every tick since `streak_since`.
  std::optional<std::uint64_t> streak_owner;
  std::chrono::nanoseconds streak_since{0};
  // The watcher's last write or clear in answer to a copy, and the owner of that copy.
  struct Answer {
    std::uint64_t owner = 0;
    std::int64_t count = 0;
  };
  std::optional<Answer> answered;
  // Reads in a row of what that owner put back right after our answer.
  int put_backs = 0;
  // The owner whose changes are read only every `delay`.
  struct BackOff {
    std::uint64_t owner = 0;
    std::chrono::nanoseconds delay{0};
  };
  std::optional<BackOff> back_off;
};

namespace detail {

// A change not read yet: its count and the owner the platform names for it.
struct PendingChange {
  std::int64_t count = 0;
  std::optional<std::uint64_t> owner;
};

// Whether a change pass between ticks may read now; false leaves the change for the next tick.
[[nodiscard]] bool change_pass_due(const WatcherPace& pace, std::chrono::nanoseconds now);

// A tick found nothing to read: `latest` is the count now and the owner of the last change another
// client made. Whoever fought has stopped, unless the count moved since the last tick (a change
// read between ticks): that continues its owner's streak.
void pace_quiet_tick(WatcherPace& pace, const PendingChange& latest, std::chrono::nanoseconds now);

// A pass (a tick when `tick`) met `change`. Returns whether it is read now; false while its owner
// is backed off, and the change waits.
[[nodiscard]] bool pace_change(WatcherPace& pace, const PendingChange& change,
                               std::chrono::nanoseconds now, bool tick);

// The read of `change` ended at `now`; `answer` is the count of our write or clear that answered
// it, none when the copy stayed or the read failed.
void pace_after_read(WatcherPace& pace, const PendingChange& change,
                     std::optional<std::int64_t> answer, std::chrono::nanoseconds now);

}  // namespace detail

}  // namespace quivra_desktop_lib::clipboard

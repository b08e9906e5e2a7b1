#include "clipboard/watcher_pace.hpp"

#include <algorithm>

namespace quivra_desktop_lib::clipboard::detail {

namespace {

using std::chrono::nanoseconds;

// The one change that came right after our answer, from the owner of the copy we answered.
bool is_put_back(const WatcherPace& pace, const PendingChange& change) {
  return pace.answered && change.owner == pace.answered->owner &&
         change.count == pace.answered->count + 1;
}

void stop_backing_off(WatcherPace& pace) {
  pace.back_off.reset();
  pace.streak_owner.reset();
  pace.put_backs = 0;
}

void back_off_from(WatcherPace& pace, std::uint64_t owner) {
  if (pace.back_off && pace.back_off->owner == owner) return;
  pace.back_off = WatcherPace::BackOff{owner, kFirstBackOff};
}

// What a tick tells: a change since the last one continues or starts an owner's streak; a tick
// without one ends the back-off, unless all it holds is a put-back we have not answered yet.
void note_tick(WatcherPace& pace, const PendingChange& change, nanoseconds now, bool put_back) {
  const bool moved = change.count != pace.mark;
  pace.mark = change.count;
  if (!moved) {
    if (!put_back) stop_backing_off(pace);
    return;
  }
  if (change.owner && change.owner == pace.streak_owner) {
    if (now - pace.streak_since >= kFightSpan) back_off_from(pace, *change.owner);
    return;
  }
  pace.streak_owner = change.owner;
  pace.streak_since = now;
}

}  // namespace

bool change_pass_due(const WatcherPace& pace, nanoseconds now) {
  return !pace.last_change_pass || now - *pace.last_change_pass >= kChangePassSpacing;
}

void pace_quiet_tick(WatcherPace& pace, const PendingChange& latest, nanoseconds now) {
  // A change read and answered since the last tick was this tick's: its owner has not paused.
  note_tick(pace, latest, now, false);
}

bool pace_change(WatcherPace& pace, const PendingChange& change, nanoseconds now, bool tick) {
  const bool put_back = is_put_back(pace, change);
  if (tick) note_tick(pace, change, now, put_back);
  pace.last_change_pass = now;
  // Another window copied: a person, most likely, whose copy must not wait.
  if (change.owner != pace.streak_owner) pace.streak_owner.reset();
  if (pace.back_off && change.owner != pace.back_off->owner) pace.back_off.reset();
  if (pace.back_off) {
    if (pace.last_read && now - *pace.last_read < pace.back_off->delay) return false;
    pace.back_off->delay = std::min<nanoseconds>(pace.back_off->delay * 2, kLongestBackOff);
  }
  if (!put_back) {
    pace.put_backs = 0;
  } else if (++pace.put_backs >= kPutBacksToBackOff) {
    back_off_from(pace, *change.owner);
  }
  return true;
}

void pace_after_read(WatcherPace& pace, const PendingChange& change,
                     std::optional<std::int64_t> answer, nanoseconds now) {
  pace.last_read = now;
  if (answer && change.owner) {
    pace.answered = WatcherPace::Answer{*change.owner, *answer};
  } else {
    pace.answered.reset();
  }
}

}  // namespace quivra_desktop_lib::clipboard::detail

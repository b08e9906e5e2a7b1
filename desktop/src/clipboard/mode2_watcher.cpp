#include "clipboard/mode2_watcher.hpp"

#include <pthread.h>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "clipboard/clipboard_events.hpp"
#include "clipboard/watcher_steps.hpp"
#include "history/history_list.hpp"
#include "history/wall_clock.hpp"
#include "platform/clipboard.hpp"
#include "state/owned_clipboard_release.hpp"
#include "support/stack_wipe.hpp"

namespace quivra_desktop_lib::clipboard {

namespace {

using detail::WatcherSwitches;

constexpr std::string_view kVaultRotatedSummary =
    "30m RAM TTL expired \u00B7 old vault zeroized & fresh vault rotated";

// The age limit of the history and the lifetime of the vault, for the whole application.
void enforce_limits(const AppHandle& app, state::DesktopState& shared, WatcherLocal& local) {
  bool expired = false;
  bool wiped_since = false;
  {
    auto guard = lock_state(shared);
    state::InnerState& s = *guard;
    // Before the expiry, whose own clear may fail: that one is tried again on the next pass.
    detail::retry_release(app, s);
    const std::size_t before = s.history.size();
    const bool purged =
        history::purge_aged_history(s.history, history::now_unix_sec(app.clock())) < before;
    // Renewed however the vault ended: a command or the socket that noticed the expiry first has
    // shredded it already, and a vault the user shredded stays so only until its lifetime is over.
    expired = s.vault.is_expired();
    if (expired) {
      // Only our own item goes; a newer one from another application stays.
      state::release_owned_clipboard(s, app.platform());
      for (history::ClipboardHistoryEntry& entry : s.history) entry.wipe_texts();
      s.history.clear();
      s.vault = quivra_core::vault::SessionVault(app.clock_ptr());
      s.last_event_summary = kVaultRotatedSummary;
    }
    if (purged || expired) emit_history_updated(app, kExpiredEntriesPurged);
    // A wipe that has no window shell at hand (the repair of a faulted lock) shows here.
    wiped_since = local.shred_generation && *local.shred_generation != s.shred_generation;
    local.shred_generation = s.shred_generation;
  }
  // With the lock released: text selected in a page would still paste with a middle click.
  if (expired || wiped_since) app.shell().release_primary_selection();
}

// Takes the clipboard and the front application as they are now, so nothing that happened in
// between is ever processed.
void resynchronise(platform::DesktopPlatform& platform, WatcherLocal& local) {
  local.last_seen_count = platform::clipboard_sequence(platform);
  local.pace.mark = local.last_seen_count;
  local.last_front_identifier = platform::frontmost_app(platform).identifier;
}

WatcherSwitches read_switches(state::DesktopState& shared) {
  const auto guard = lock_state(shared);
  return WatcherSwitches{guard->operating_mode, guard->shield_armed,
                         guard->auto_scrub_for_external_ai, guard->auto_rehydrate_on_copy};
}

enum class Pass { tick, clipboard_change };

void run_pass(const AppHandle& app, WatcherLocal& local, Pass pass) {
  // A change that follows another closely waits for the tick: an owner that changes the
  // clipboard whenever it is asked, or whenever it loses it, would keep the watcher reading.
  if (pass == Pass::clipboard_change &&
      !detail::change_pass_due(local.pace, app.clock().monotonic_now())) {
    return;
  }
  const auto shared = app.state<state::DesktopState>();
  if (!shared) return;
  platform::DesktopPlatform& platform = app.platform();
  // Whatever the mode and the shield: a copy left raw because the backend lost the clipboard must
  // not go unsaid.
  if (pass == Pass::tick) detail::watch_clipboard_fault(app, *shared, local);

  // Also before a change pass: a copy must meet a renewed vault, not one whose lifetime just ended.
  enforce_limits(app, *shared, local);

  if (platform.secure_input_active()) {
    // Nothing copied while Secure Input is on is ever processed.
    resynchronise(platform, local);
    lock_state(*shared)->owned_clipboard.reset();
    return;
  }

  const WatcherSwitches switches = read_switches(*shared);
  if (!switches.shield_armed) {
    resynchronise(platform, local);
    return;
  }
  if (switches.mode == state::OperatingMode::clipboard_manager) {
    if (detail::run_change_step(app, *shared, local, switches, pass == Pass::tick) ==
        detail::ChangeStepEnd::end_tick) {
      return;
    }
  } else {
    local.last_seen_count = platform::clipboard_sequence(platform);
  }
  if (pass == Pass::tick) detail::run_focus_step(app, *shared, local, switches);
}

// Set by the platform's listener, taken by the loop.
struct ChangeSignal {
  std::mutex mutex;
  std::condition_variable_any changed;
  bool pending = false;
};

// The running watcher's thread, kept with the application so the exit can end it.
struct WatcherThread {
  std::mutex mutex;
  std::jthread thread;

  WatcherThread() = default;
  WatcherThread(const WatcherThread&) = delete;
  WatcherThread& operator=(const WatcherThread&) = delete;
  ~WatcherThread() {
    // The thread's own handle on the application may be the last one; a thread cannot join
    // itself, and it is ending anyway.
    if (thread.joinable() && thread.get_id() == std::this_thread::get_id()) thread.detach();
  }
};

template <class Step>
bool guarded(Step step) noexcept {
  try {
    step();
    return true;
  } catch (...) {
    // The watcher outlives any one pass; a lock left marked is repaired by the next one.
    return false;
  }
}

}  // namespace

namespace detail {

tiers::TierEnvironment tiers_for_copy(const AppHandle& app, const WatcherLocal& local,
                                      std::int64_t count) {
  tiers::TierEnvironment env = tiers::tier_environment(app);
  if (!local.newer_copy) return env;
  // Raised for an earlier copy, or for this one before it was read: only what comes after counts.
  local.newer_copy->clear();
  // The listener is called after the count moves, so a change it reported before the clear shows
  // here, and one after it raises the cancel again; so does the stop.
  if (platform::clipboard_sequence(app.platform()) != count || local.stop.stop_requested()) {
    local.newer_copy->raise();
  }
  env.tier2_cancel = local.newer_copy;
  return env;
}

}  // namespace detail

WatcherLocal watcher_init(const AppHandle& app) {
  WatcherLocal local;
  resynchronise(app.platform(), local);
  return local;
}

void watcher_tick(const AppHandle& app, WatcherLocal& local) {
  run_pass(app, local, Pass::tick);
}

bool watcher_tick_guarded(const AppHandle& app, WatcherLocal& local) noexcept {
  return guarded([&] { run_pass(app, local, Pass::tick); });
}

bool watcher_on_clipboard_change(const AppHandle& app, WatcherLocal& local) noexcept {
  return guarded([&] { run_pass(app, local, Pass::clipboard_change); });
}

void run_mode2_watcher(const AppHandle& app, WatcherLocal local, std::chrono::milliseconds interval,
                       std::stop_token stop) {
  const auto signal = std::make_shared<ChangeSignal>();
  // Without an eventfd a copy still waits on the sidecar only as long as its time-out.
  if (auto cancel = tiers::LoopbackCancel::create()) local.newer_copy = std::move(*cancel);
  app.platform().set_change_listener([signal, newer_copy = local.newer_copy] {
    {
      std::lock_guard lock(signal->mutex);
      signal->pending = true;
    }
    if (newer_copy) newer_copy->raise();
    signal->changed.notify_one();
  });
  {
    // A change made before the listener was in place is looked at once at the start.
    std::lock_guard lock(signal->mutex);
    signal->pending = true;
  }
  local.stop = stop;
  const std::stop_callback cut_short(stop, [newer_copy = local.newer_copy] {
    if (newer_copy) newer_copy->raise();
  });
  auto next_tick = std::chrono::steady_clock::now() + interval;
  while (!stop.stop_requested()) {
    bool changed = false;
    {
      std::unique_lock lock(signal->mutex);
      changed = signal->changed.wait_until(lock, stop, next_tick, [&] { return signal->pending; });
      signal->pending = false;
    }
    if (stop.stop_requested()) break;
    // A tick that is due runs even while changes keep coming: it reads the newest of them, and a
    // program changing the clipboard without pause must not hold off the focus step and limits.
    if (std::chrono::steady_clock::now() >= next_tick) {
      (void)watcher_tick_guarded(app, local);
      next_tick = std::chrono::steady_clock::now() + interval;
    } else if (changed) {
      (void)watcher_on_clipboard_change(app, local);
    }
    // What the pass copied and scrubbed must not wait on this stack for the next one.
    support::wipe_stack_below();
  }
  app.platform().set_change_listener({});
}

std::expected<void, std::string> start_mode2_watcher(AppHandle app) {
  const auto slot = std::make_shared<WatcherThread>();
  if (!app.manage(slot)) return std::unexpected(std::string(kRunningMessage));
  // Taken before the thread exists, so whatever is copied once this returns is a new copy.
  WatcherLocal local = watcher_init(app);
  std::lock_guard lock(slot->mutex);
  try {
    slot->thread = std::jthread(
        [app = std::move(app), local = std::move(local)](std::stop_token stop) mutable {
          // Named for ps and profilers: it is the thread that wakes at idle, for the tick.
          (void)pthread_setname_np(pthread_self(), "mode2_watcher");
          run_mode2_watcher(app, std::move(local), kWatcherInterval, std::move(stop));
        });
  } catch (const std::exception&) {
    return std::unexpected(std::string(kSpawnFailedMessage));
  }
  return {};
}

void stop_mode2_watcher(const AppHandle& app) {
  const auto slot = app.state<WatcherThread>();
  if (!slot) return;
  std::lock_guard lock(slot->mutex);
  if (!slot->thread.joinable() || slot->thread.get_id() == std::this_thread::get_id()) return;
  slot->thread.request_stop();
  slot->thread.join();
}

}  // namespace quivra_desktop_lib::clipboard

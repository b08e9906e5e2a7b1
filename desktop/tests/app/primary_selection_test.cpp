// Text the user selected in a page is served as the X PRIMARY selection for as long as one of our
// windows owns it. Every wipe of the real values therefore also asks the shell to give it up, and
// asks only once the state lock is free: the release runs on the GUI loop, which may itself be
// waiting for that lock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/running_app.hpp"
#include "clipboard/mode2_watcher.hpp"
#include "ipc_socket/socket_fixture.hpp"
#include "quivra_core/vault.hpp"

namespace quivra_desktop_lib::app {
namespace {

using ::testing::Each;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::RunningApp;

// One way the program ends up (or does not end up) wiping the real values.
struct WipePath {
  std::string name;
  std::function<void(RunningApp&, clipboard::WatcherLocal&)> act;
  bool wipes;
};

void poison_state_lock(RunningApp& running) {
  try {
    const auto guard = running.app->state<state::DesktopState>()->lock_raw();
    throw std::runtime_error("fault inside the section");
  } catch (const std::runtime_error&) {
  }
}

std::vector<WipePath> wipe_paths() {
  const auto command = [](std::string name) {
    return [name](RunningApp& running, clipboard::WatcherLocal&) {
      EXPECT_TRUE(running.invoke(name).ok);
    };
  };
  const auto tray = [](std::string item) {
    return [item](RunningApp& running, clipboard::WatcherLocal&) {
      running.shell->choose_tray_item(item);
      running.shell->drain();
    };
  };
  const auto socket = [](std::string request) {
    return [request](RunningApp& running, clipboard::WatcherLocal&) {
      EXPECT_THAT(quivra_desktop_lib::testing::round_trip(running.socket_file, request),
                  ::testing::StartsWith(R"({"ok":true)"));
    };
  };
  const auto exit = [](RunningApp& running, clipboard::WatcherLocal&) {
    running.shell->request_exit(0);
    EXPECT_EQ(running.result(), 0);
  };
  // Quitting ends the run, whose exit handler releases once more: both belong to the row.
  const auto quit = [](RunningApp& running, clipboard::WatcherLocal&) {
    running.shell->choose_tray_item("quit");
    EXPECT_EQ(running.result(), 0);
  };
  const auto tick_after = [](std::function<void(RunningApp&)> before) {
    return [before](RunningApp& running, clipboard::WatcherLocal& local) {
      before(running);
      clipboard::watcher_tick(*running.app, local);
    };
  };
  return {
      {"shred_vault command", command("shred_vault"), true},
      {"reset_vault command", command("reset_vault"), true},
      {"tray shred", tray("shred"), true},
      {"tray quit", quit, true},
      {"socket shred", socket("{\"op\":\"shred\"}\n"), true},
      {"exit event", exit, true},
      {"vault lifetime over, watcher renews it",
       tick_after([](RunningApp& r) { r.clock->advance(quivra_core::vault::kVaultTtl); }), true},
      {"faulted lock repaired by a wipe", tick_after(poison_state_lock), true},
      {"get_desktop_status command", command("get_desktop_status"), false},
      {"tray toggle", tray("toggle"), false},
      {"socket ping", socket("{\"op\":\"ping\"}\n"), false},
      {"watcher tick, vault live", tick_after([](RunningApp&) {}), false},
  };
}

TEST(PrimarySelectionRelease, EveryWipeAsksForItWithTheStateLockFree) {
  for (const WipePath& path : wipe_paths()) {
    SCOPED_TRACE(path.name);
    RunningApp running;
    const auto state = running.app->state<state::DesktopState>();
    // The watcher has had one pass, as it has a moment after start.
    clipboard::WatcherLocal local = clipboard::watcher_init(*running.app);
    clipboard::watcher_tick(*running.app, local);
    running.shell->clear_logs();

    std::mutex seen_mutex;
    std::vector<bool> lock_free_at_call;
    running.shell->set_primary_release_probe([&] {
      // Tried from another thread: the caller's own hold is what is looked for.
      const bool free =
          std::async(std::launch::async, [&] { return state->try_lock_raw().has_value(); }).get();
      std::lock_guard lock(seen_mutex);
      lock_free_at_call.push_back(free);
    });
    path.act(running, local);
    // The run's own end, after this row, is not part of it.
    running.shell->set_primary_release_probe({});

    std::lock_guard lock(seen_mutex);
    if (path.wipes) {
      EXPECT_THAT(lock_free_at_call, Not(IsEmpty()));
      EXPECT_THAT(lock_free_at_call, Each(true));
    } else {
      EXPECT_THAT(lock_free_at_call, IsEmpty());
    }
    EXPECT_EQ(running.shell->primary_release_requests(), lock_free_at_call.size());
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::app

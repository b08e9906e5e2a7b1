// Row tables name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/context_thread.hpp"
#include "app/running_app.hpp"
#include "engines/engine_state.hpp"
#include "engines/local_engine_manager.hpp"
#include "history/test_support.hpp"
#include "ipc_socket/socket_server.hpp"
#include "support/engine_fakes.hpp"

namespace quivra_desktop_lib::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::RunningApp;
using testing::RunOptions;

struct StartRow {
  std::string name;
  bool companion = false;
  bool world_writable = false;
  state::OperatingMode mode;
  std::string_view summary;
  bool socket_recorded = false;
  std::vector<std::string> warnings;
};

// The rows show that kel_companion mode and kCompanionSummary come only when the companion runs
// and the socket binds. A refused bind falls back to clipboard_manager with the initial summary,
// one warning and no socket_path. A bound socket without the companion still records its path.
TEST(ApplicationStart, CompanionAndSocketDecideModeSentenceAndWarnings) {
  const std::vector<StartRow> rows = {
      {"companion running and socket bound",
       true,
       false,
       state::OperatingMode::kel_companion,
       kCompanionSummary,
       true,
       {}},
      {"companion running, socket refused",
       true,
       true,
       state::OperatingMode::clipboard_manager,
       state::kInitialEventSummary,
       false,
       {"Companion IPC socket unavailable: Refusing to bind socket inside world-writable "
        "directory."}},
      {"socket bound, no companion",
       false,
       false,
       state::OperatingMode::clipboard_manager,
       state::kInitialEventSummary,
       true,
       {}},
  };
  // Each row builds a fresh RunningApp, so no state or socket file carries from one row into the
  // next. SCOPED_TRACE tags every failure with the row's name.
  for (const StartRow& row : rows) {
    SCOPED_TRACE(row.name);
    RunningApp running(
        {.companion_running = row.companion, .world_writable_socket_folder = row.world_writable});
    // The run must still be live for the state read below to show what start-up left behind.
    ASSERT_FALSE(running.finished());
    // The guard is a local of the loop body, so it holds the state lock until this row's iteration
    // ends.
    const auto guard = running.state_guard();
    EXPECT_EQ(guard->operating_mode, row.mode);
    EXPECT_EQ(guard->last_event_summary, row.summary);
    EXPECT_EQ(guard->shortcut_warnings, row.warnings);
    if (row.socket_recorded) {
      EXPECT_EQ(guard->socket_path, running.socket_file.string());
      EXPECT_TRUE(std::filesystem::exists(running.socket_file));
    } else {
      EXPECT_EQ(guard->socket_path, std::nullopt);
    }
    // The watcher starts in every row, so a refused socket or a missing companion never holds it
    // back.
    EXPECT_TRUE(running.watcher_started);
  }
}

TEST(ApplicationStart, PoisonedSocketSlotStopsTheNewServerAtOnce) {
  // prepare runs before start-up. Throwing while the slot's lock is held leaves that slot faulted,
  // as the test name says.
  RunningApp running({.prepare = [](const AppHandle& app) {
    const auto socket = app.state<ipc_socket::SocketServerState>();
    try {
      auto slot = socket->slot.lock();
      throw std::runtime_error("fault while holding the slot");
    } catch (const std::runtime_error&) {
    }
  }});
  // The new server stops at once, so no socket file is left. Its path is still recorded in state,
  // and the watcher still starts.
  EXPECT_FALSE(std::filesystem::exists(running.socket_file));
  EXPECT_EQ(running.state_guard()->socket_path, running.socket_file.string());
  EXPECT_TRUE(running.watcher_started);
}

TEST(ApplicationStart, RefusedTrayEndsTheRunBeforeShortcutsAndWatcher) {
  // Refusing the tray ends the run with kSetupFailedExitCode before shortcuts or the watcher. This
  // shows the tray comes first in set-up.
  RunningApp running({.tray_refusal = "no status area"});
  EXPECT_EQ(running.result(), shell::kSetupFailedExitCode);
  EXPECT_THAT(running.shell->registered_shortcuts(), IsEmpty());
  EXPECT_FALSE(running.watcher_started);
  // The exit clean-up still ran: the socket is gone.
  EXPECT_FALSE(std::filesystem::exists(running.socket_file));
}

TEST(ApplicationStart, SetUpRegistersTrayThenShortcutsThenWatcher) {
  RunningApp running;
  ASSERT_TRUE(running.shell->tray().has_value());
  // ElementsAre checks the order too, so the three shortcuts must be registered in exactly this
  // sequence.
  EXPECT_THAT(running.shell->registered_shortcuts(),
              ElementsAre("CmdOrCtrl+Shift+V", "CmdOrCtrl+Shift+R", "CmdOrCtrl+Shift+H"));
  EXPECT_TRUE(running.watcher_started);
}

TEST(ApplicationStart, ContextIsBuiltOnItsOwnThreadWithALargeStack) {
  const pthread_t caller = pthread_self();
  std::size_t stack = 0;
  bool own_thread = false;
  // The builder records from inside whether it runs on a thread other than the caller.
  // pthread_equal returns zero when the two threads differ. It also records its own stack size; if
  // pthread_getattr_np fails, stack stays 0 and the EXPECT_GE below fails.
  const auto built = build_context_on_own_thread([&] {
    own_thread = pthread_equal(pthread_self(), caller) == 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      (void)pthread_attr_getstacksize(&attr, &stack);
      pthread_attr_destroy(&attr);
    }
    // Three windows, matched by the size check below.
    return testing::three_windows();
  });
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(built->windows.size(), 3U);
  EXPECT_TRUE(own_thread);
  EXPECT_GE(stack, kContextThreadStack);
}

TEST(ApplicationStart, ThrowingContextBuilderEndsWithStatus101) {
  ::testing::internal::CaptureStderr();
  RunningApp running({.context = []() -> ApplicationContext { throw std::runtime_error("x"); }});
  EXPECT_EQ(running.result(), kStartupPanicExitCode);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, std::string(kContextPanickedMessage) + "\n");
  // A throwing builder ends the run before any shell is made.
  EXPECT_EQ(running.shell, nullptr);
}

// hidden_after expects the window to end up not visible; target_kept expects hud_target to survive
// the event.
struct WindowEventRow {
  std::string name;
  std::string label;
  shell::WindowEventKind kind;
  bool hidden_after = false;
  bool target_kept = true;
};

TEST(ApplicationWindows, CloseHidesAndHudForgetsItsTarget) {
  using K = shell::WindowEventKind;
  // Closing any window only hides it. The hud forgets its target when it is closed or loses focus.
  // Main losing focus or the hud gaining it changes neither.
  const std::vector<WindowEventRow> rows = {
      {"close main", "main", K::close_requested, true, true},
      {"close toast", "toast", K::close_requested, true, true},
      {"close hud", "hud", K::close_requested, true, false},
      {"hud loses focus", "hud", K::focus_lost, true, false},
      {"main loses focus", "main", K::focus_lost, false, true},
      {"hud gains focus", "hud", K::focus_gained, false, true},
  };
  for (const WindowEventRow& row : rows) {
    SCOPED_TRACE(row.name);
    RunningApp running;
    // All three windows start visible, so a hide caused by the event can be seen.
    for (const char* label : {"main", "hud", "toast"}) running.shell->show(label);
    // A focus-lost event is sent only to a window that held focus first.
    if (row.kind == K::focus_lost) running.shell->set_focus(row.label);
    {
      // The guard ends with this block, before the event is delivered, so the handler can take the
      // same lock to read or clear hud_target.
      const auto guard = running.state_guard();
      guard->hud_target = platform::FrontmostApp{"com.apple.Notes", "Notes", "macos", {}};
      guard->hud_opened_at = 5;
    }
    // Draining the queued shows and clearing the logs leaves only the event's own effects to
    // check.
    running.shell->drain();
    running.shell->clear_logs();
    running.shell->user_window_event(row.label, row.kind);
    running.shell->drain();
    const auto window = running.shell->window(row.label);
    ASSERT_TRUE(window.has_value()) << "a closed window is kept";
    EXPECT_EQ(window->visible, !row.hidden_after);
    EXPECT_EQ(running.state_guard()->hud_target.has_value(), row.target_kept);
  }
}

TEST(ApplicationWindows, SecondLaunchRestoresShowsAndFocusesMain) {
  RunningApp running;
  running.shell->hide("main");
  running.shell->drain();
  running.shell->clear_logs();
  // The window was hidden first and the logs cleared, so the operations list holds only the second
  // launch's unminimize, show and set_focus, in that order.
  running.shell->second_launch({"quivra", "--flag"}, "/tmp");
  running.shell->drain();
  EXPECT_THAT(running.shell->operations(),
              ElementsAre("main unminimize", "main show", "main set_focus"));
}

TEST(ApplicationExit, ReleasesOurClipboardItemOnlyWhenUnchanged) {
  // clipboard_after is the plain text expected after exit; clipboard_calls is the count of calls
  // the run made to the clipboard.
  struct Row {
    std::string name;
    bool we_wrote;
    bool other_app_copied_after;
    std::optional<std::string> clipboard_after;
    int clipboard_calls;
  };
  // With our item still on top, exit clears it (nullopt). If another copy came after, "foreign"
  // stays. If we never wrote, no clipboard call is made at all.
  const std::vector<Row> rows = {
      {"our item still there", true, false, std::nullopt, 2},
      {"another application copied since", true, true, "foreign", 2},
      {"we never wrote", false, false, "foreign", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunningApp running;
    (void)running.desktop->copy_text("foreign");
    if (row.we_wrote) {
      {
        const auto guard = running.state_guard();
        guard->history.push_back(history::testing::make_entry(
            "clip-1", "Hi [PERSON_1]", "Hi Ada", history::HistoryKind::scrubbed, 1'750'000'000));
      }
      // Copying the entry's safe twin makes the app the owner of what is on the clipboard.
      ASSERT_TRUE(running.invoke("copy_history_entry", R"({"id":"clip-1","useSafeTwin":true})").ok);
      if (row.other_app_copied_after) (void)running.desktop->copy_text("foreign");
    }
    running.shell->request_exit(0);
    EXPECT_EQ(running.result(), 0);
    EXPECT_EQ(running.desktop->value_of(platform::kPlainTextType), row.clipboard_after);
    EXPECT_EQ(running.clipboard_calls, row.clipboard_calls);
    EXPECT_FALSE(std::filesystem::exists(running.socket_file));
    // Whatever the row, exit empties history, drops clipboard ownership, shreds the vault and
    // removes the socket.
    const auto guard = running.state_guard();
    EXPECT_THAT(guard->history, IsEmpty());
    EXPECT_EQ(guard->owned_clipboard, std::nullopt);
    EXPECT_TRUE(guard->vault.is_shredded());
  }
}

// The exit ends the watcher's thread before it takes our item off the clipboard, so no pass writes
// after the clear, and shuts the platform down last, while the process still runs whole: threads
// left in the display libraries when the process exits meet their teardown.
TEST(ApplicationExit, EndsTheWatcherThenClearsThenShutsThePlatformDown) {
  // Callbacks fire from the watcher's thread and from the exit path, so events is only touched
  // under this mutex.
  std::mutex mutex;
  std::vector<std::string> events;
  const auto note = [&](std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  };
  RunOptions options;
  options.product_watcher = true;
  options.prepare = [&](const AppHandle& app) {
    lock_state(*app.state<state::DesktopState>())->tiers.tier2_gliner_enabled = false;
    // Before the loop starts, so before the watcher does.
    auto& platform = static_cast<platform::testing::ForwardingDesktop&>(app.platform());
    platform.before_write = [&] { note("write"); };
    platform.on_listener = [&](bool set) { note(set ? "listener set" : "listener cleared"); };
    platform.on_shut_down = [&] { note("shut down"); };
  };
  RunningApp running(options);
  running.desktop->set_front_app(platform::RunningApp{"com.google.chrome", "Chrome"});
  (void)running.desktop->copy_text("Mail anna.keller@example.ch");
  // The test polls every 5 ms for up to 20 s until the watcher replaces the copied address with
  // its placeholder text.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (running.desktop->value_of(platform::kPlainTextType) != "Mail [EMAIL_1]" &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // After a timeout this assertion stops the test before exit is checked.
  ASSERT_EQ(running.desktop->value_of(platform::kPlainTextType), "Mail [EMAIL_1]");

  running.shell->request_exit(0);
  EXPECT_EQ(running.result(), 0);
  EXPECT_EQ(running.desktop->value_of(platform::kPlainTextType), std::nullopt);
  std::lock_guard lock(mutex);
  // The watcher sets its listener and writes the scrubbed text. The exit then clears the listener,
  // writes the clipboard clear and shuts the platform down last.
  EXPECT_THAT(events,
              ElementsAre("listener set", "write", "listener cleared", "write", "shut down"));
}

TEST(ApplicationExit, StopsTheEnginesItStarted) {
  // The stub engine needs python3, so without it the test is skipped rather than failed.
  if (!quivra_test::EngineFakes::has_python()) GTEST_SKIP() << "no python3";
  quivra_test::EngineFakes fakes;
  fakes.install_stub_python("gliner2");
  fakes.mark_ready("gliner2");
  RunOptions options;
  options.engines = fakes.environment();
  RunningApp running(options);
  const auto manager = running.app->state<engines::LocalEngineManager>();
  ASSERT_TRUE(manager->start_installed("gliner2", *running.app).has_value());
  ASSERT_TRUE(manager->wait_for_jobs(std::chrono::seconds(30)));
  // The pid is read under the manager's own mutex. procs.at throws if no gliner2 process was
  // recorded.
  const pid_t child = [&] {
    std::lock_guard lock(manager->state()->mutex);
    return manager->state()->inner.procs.at("gliner2").pid();
  }();
  // Signal 0 sends nothing; success only proves the child exists.
  ASSERT_EQ(::kill(child, 0), 0);

  running.shell->request_exit(0);
  EXPECT_EQ(running.result(), 0);
  // errno is reset so a stale ESRCH cannot pass. kill still succeeds on an unreaped zombie, so
  // ESRCH means the child was stopped and reaped.
  errno = 0;
  EXPECT_TRUE(::kill(child, 0) == -1 && errno == ESRCH);
  fakes.release_pip();
}

}  // namespace
}  // namespace quivra_desktop_lib::app

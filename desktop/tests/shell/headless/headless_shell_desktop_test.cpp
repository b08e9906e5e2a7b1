// The headless shell's run, tray, global shortcuts and second launches.
#include <gtest/gtest.h>

#include <future>

#include "shell/headless/headless_shell.hpp"

namespace quivra_desktop_lib::shell::headless {
namespace {

using RunResult = std::expected<int, std::string>;
using Result = std::expected<void, std::string>;

// The fixture's shell shares a simulated clock and has a single "main" window of 1200x800, shown
// at start.
class HeadlessDesktopTest : public ::testing::Test {
 protected:
  // Calls `f` on the loop thread and returns its result.
  template <typename F>
  auto on_loop(F f) {
    // Blocks until the posted call has run; f has to return a value, since with void
    // set_value(f()) would not compile.
    std::promise<decltype(f())> done;
    shell_->post([&] { done.set_value(f()); });
    return done.get_future().get();
  }

  std::shared_ptr<quivra_core::SimulatedClock> clock_ =
      std::make_shared<quivra_core::SimulatedClock>();
  std::shared_ptr<HeadlessShell> shell_ = std::make_shared<HeadlessShell>(
      clock_, std::vector<HeadlessWindowSpec>{{"main", true, {1200, 800}}});
};

TEST_F(HeadlessDesktopTest, RunGoesThroughSetUpReadyAndExit) {
  struct Row {
    std::string name;
    std::expected<void, std::string> set_up;
    std::vector<int> exits_requested_in_set_up;
    std::vector<int> exits_requested_when_ready;
    std::expected<int, std::string> result;
    std::vector<std::string> seen;
  };
  // For example, in "first exit code wins" the codes 2 and 5 are both asked for while ready, and
  // both the run result and the exit event carry 2. A failed set-up skips ready, gives an exit
  // event with code 1, and returns the set-up's error.
  const std::vector<Row> rows = {
      {"exit asked once ready", {}, {}, {3}, 3, {"setup", "ready", "exit 3"}},
      {"first exit code wins", {}, {}, {2, 5}, 2, {"setup", "ready", "exit 2"}},
      {"exit asked during set-up", {}, {0}, {}, 0, {"setup", "ready", "exit 0"}},
      {"failed set-up still delivers exit",
       std::unexpected("tray refused"),
       {},
       {},
       std::unexpected("tray refused"),
       {"setup", "exit 1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh shell for each row, because a shell runs only once (see the last check).
    auto shell = std::make_shared<HeadlessShell>(clock_);
    std::vector<std::string> seen;  // loop thread only until run returns
    shell->set_setup_hook([&]() -> std::expected<void, std::string> {
      EXPECT_TRUE(shell->on_loop_thread());
      seen.push_back("setup");
      for (const int code : row.exits_requested_in_set_up) shell->request_exit(code);
      return row.set_up;
    });
    shell->set_run_event_handler([&](const RunEvent& event) {
      EXPECT_TRUE(shell->on_loop_thread());
      if (event.kind == RunEvent::Kind::ready) {
        seen.push_back("ready");
        for (const int code : row.exits_requested_when_ready) shell->request_exit(code);
      } else {
        seen.push_back("exit " + std::to_string(event.exit_code));
        // The exit handler still reaches a live shell; what it posts never runs.
        shell->post([&] { seen.push_back("after exit"); });
      }
    });
    EXPECT_EQ(shell->run(), row.result);
    EXPECT_EQ(seen, row.seen);
    // After run returns, posted calls are dropped, so draining runs nothing.
    bool ran_after = false;
    shell->post([&] { ran_after = true; });
    shell->drain();
    EXPECT_FALSE(ran_after);
    EXPECT_EQ(shell->run(), RunResult(std::unexpected("The shell has run already.")));
  }
}

TEST_F(HeadlessDesktopTest, SecondLaunchReachesTheHandlerOnTheLoop) {
  std::vector<std::string> argv_seen;
  std::string cwd_seen;
  shell_->second_launch({"quivra", "--x"}, "/tmp");  // before a handler: nobody hears it
  shell_->drain();
  shell_->set_second_instance_handler(
      [&](const std::vector<std::string>& argv, const std::string& cwd) {
        EXPECT_TRUE(shell_->on_loop_thread());
        argv_seen = argv;
        cwd_seen = cwd;
      });
  shell_->second_launch({"quivra", "--y"}, "/home/u");
  shell_->drain();
  EXPECT_EQ(argv_seen, (std::vector<std::string>{"quivra", "--y"}));
  EXPECT_EQ(cwd_seen, "/home/u");
}

// Builds a valid tray: a three-entry menu and a 1x1 icon whose four bytes are one RGBA pixel. Both
// callbacks append to `log`, which has to outlive the spec.
TraySpec sample_tray(std::vector<std::string>* log) {
  TraySpec spec;
  spec.id = "quivra-tray";
  spec.tooltip = "Quivra";
  spec.icon = TrayIcon{1, 1, {1, 2, 3, 4}};
  spec.menu = {{TrayMenuEntry::Kind::item, "open", "Open"},
               {TrayMenuEntry::Kind::separator, "sep-1", ""},
               {TrayMenuEntry::Kind::item, "quit", "Quit"}};
  spec.menu_on_left_click = false;
  spec.on_menu = [log](const std::string& id) { log->push_back("menu " + id); };
  // Logs the event's kind, button and button state as integers.
  spec.on_icon = [log](const std::string& tray, const TrayIconEvent& event) {
    log->push_back("icon " + tray + " " + std::to_string(static_cast<int>(event.kind)) + " " +
                   std::to_string(static_cast<int>(event.button)) + " " +
                   std::to_string(static_cast<int>(event.button_state)));
  };
  return spec;
}

TEST_F(HeadlessDesktopTest, TrayKeepsItsSpecAndDeliversChoicesAndIconEvents) {
  std::vector<std::string> log;      // loop thread only, read after drain
  shell_->choose_tray_item("open");  // no tray yet: ignored
  ASSERT_TRUE(on_loop([&] { return shell_->create_tray(sample_tray(&log)); }).has_value());
  const auto tray = shell_->tray();
  ASSERT_TRUE(tray.has_value());
  EXPECT_EQ(tray->id, "quivra-tray");
  EXPECT_EQ(tray->tooltip, "Quivra");
  EXPECT_EQ(tray->icon, (TrayIcon{1, 1, {1, 2, 3, 4}}));
  EXPECT_EQ(tray->menu.size(), 3u);
  EXPECT_FALSE(tray->menu_on_left_click);

  shell_->choose_tray_item("quit");
  // A menu id that matches no entry is still passed to on_menu, as the log shows.
  shell_->choose_tray_item("nothing-like-it");
  shell_->tray_icon_event({TrayIconEvent::Kind::click, MouseButton::right, MouseButtonState::down});
  shell_->tray_icon_event({TrayIconEvent::Kind::leave});
  shell_->drain();
  // A right-button click going down logs as "0 1 1", and a leave with the default button and state
  // logs as "4 0 0".
  EXPECT_EQ(log, (std::vector<std::string>{"menu quit", "menu nothing-like-it",
                                           "icon quivra-tray 0 1 1", "icon quivra-tray 4 0 0"}));

  const auto second = on_loop([&] { return shell_->create_tray(sample_tray(&log)); });
  // Only one tray may exist; the second create is refused.
  EXPECT_EQ(second, Result(std::unexpected("A tray exists already.")));
}

// A tooltip change is posted, reaches only the tray it names, and waits for the tray to exist.
TEST_F(HeadlessDesktopTest, TrayTooltipChangesOnTheLoop) {
  std::vector<std::string> log;
  // Sent before any tray exists; the checks below show it never takes effect.
  shell_->set_tray_tooltip("quivra-tray", "before the tray");
  shell_->drain();
  ASSERT_TRUE(on_loop([&] { return shell_->create_tray(sample_tray(&log)); }).has_value());
  // The change is posted, so a read made in the same loop task still sees the old tooltip.
  const std::string seen_at_call = on_loop([&] {
    shell_->set_tray_tooltip("quivra-tray", "Protection off");
    return shell_->tray()->tooltip;
  });
  // A tooltip change for another id is ignored, so only one operation is recorded.
  shell_->set_tray_tooltip("another-tray", "not ours");
  shell_->drain();
  EXPECT_EQ(seen_at_call, "Quivra");
  EXPECT_EQ(shell_->tray()->tooltip, "Protection off");
  EXPECT_EQ(shell_->operations(),
            std::vector<std::string>{"quivra-tray set_tray_tooltip Protection off"});
}

TEST_F(HeadlessDesktopTest, TrayRefusals) {
  std::vector<std::string> log;
  // Called off the loop thread, so it is refused without any tray being made.
  const auto off_loop = shell_->create_tray(sample_tray(&log));
  ASSERT_FALSE(off_loop.has_value());
  EXPECT_EQ(off_loop.error(), "The tray is created on the loop thread.");

  // Makes the next create fail with this text; nullopt lifts the refusal again.
  shell_->refuse_tray("no status area");
  const auto refused = on_loop([&] { return shell_->create_tray(sample_tray(&log)); });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "no status area");
  EXPECT_EQ(shell_->tray(), std::nullopt);
  shell_->refuse_tray(std::nullopt);
  EXPECT_TRUE(on_loop([&] { return shell_->create_tray(sample_tray(&log)); }).has_value());
}

TEST(TraySpecTest, ValidationNamesTheFault) {
  struct Row {
    std::string name;
    std::function<void(TraySpec&)> change;
    std::optional<std::string> error;
  };
  // Each row changes one field of the sample tray. For example, giving the separator the id "open"
  // repeats the first item's id.
  const std::vector<Row> rows = {
      {"sample is valid", [](TraySpec&) {}, std::nullopt},
      {"no icon is valid", [](TraySpec& s) { s.icon.reset(); }, std::nullopt},
      {"no id", [](TraySpec& s) { s.id.clear(); }, "A tray needs an id."},
      {"entry without id", [](TraySpec& s) { s.menu[1].id.clear(); },
       "A tray menu entry has no id."},
      {"separator sharing an item's id", [](TraySpec& s) { s.menu[1].id = "open"; },
       "The tray menu id \"open\" is used twice."},
      {"item without label", [](TraySpec& s) { s.menu[2].label.clear(); },
       "The tray menu item \"quit\" has no label."},
      {"icon short of pixels", [](TraySpec& s) { s.icon->rgba.pop_back(); },
       "The tray icon's pixels do not match its size."},
      {"empty icon", [](TraySpec& s) { s.icon = TrayIcon{}; },
       "The tray icon's pixels do not match its size."},
  };
  std::vector<std::string> log;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TraySpec spec = sample_tray(&log);
    row.change(spec);
    const auto valid = validate_tray_spec(spec);
    EXPECT_EQ(valid.has_value(), !row.error.has_value());
    // The text is compared only when an error was both expected and returned.
    if (row.error && !valid) {
      EXPECT_EQ(valid.error(), *row.error);
    }
  }
}

TEST_F(HeadlessDesktopTest, ShortcutRegistrationRefusalsAndEvents) {
  std::vector<std::string> log;  // loop thread only, read after drain
  const auto handler = [&](const ShortcutEvent& event) {
    EXPECT_TRUE(shell_->on_loop_thread());
    log.push_back(event.accelerator +
                  (event.state == ShortcutState::pressed ? " pressed" : " released"));
  };
  // Refused under its Ctrl spelling, yet the CmdOrCtrl spelling below gets the same refusal, so
  // accelerators are compared in one normalised form.
  shell_->refuse_accelerator("Ctrl+Shift+V", "taken by another program");

  struct Row {
    std::string accelerator;
    std::optional<std::string> error;
  };
  const std::vector<Row> rows = {
      {"CmdOrCtrl+Shift+V", "taken by another program"},
      {"CmdOrCtrl+Shift+R", std::nullopt},
      {"CmdOrCtrl+Shift+H", std::nullopt},
      {"Control+shift+h", "The shortcut Ctrl+Shift+H is registered already."},
      {"CmdOrCtrl+Shift+", R"(Invalid accelerator "CmdOrCtrl+Shift+": empty part.)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.accelerator);
    const auto registered =
        on_loop([&] { return shell_->register_shortcut(row.accelerator, handler); });
    EXPECT_EQ(registered.has_value(), !row.error.has_value());
    if (row.error && !registered) {
      EXPECT_EQ(registered.error(), *row.error);
    }
  }
  // The list keeps the spellings as registered, in order, and leaves out the refused ones.
  EXPECT_EQ(shell_->registered_shortcuts(),
            (std::vector<std::string>{"CmdOrCtrl+Shift+R", "CmdOrCtrl+Shift+H"}));
  EXPECT_EQ(shell_->register_shortcut("Ctrl+F1", handler),
            Result(std::unexpected("Shortcuts are registered on the loop thread.")));

  // Pressing delivers pressed and then released, while shortcut_event delivers one state; both
  // return false when the accelerator is not registered or cannot be parsed.
  EXPECT_TRUE(shell_->press_shortcut("Ctrl+Shift+H"));
  EXPECT_TRUE(shell_->shortcut_event("CmdOrCtrl+Shift+R", ShortcutState::pressed));
  EXPECT_FALSE(shell_->press_shortcut("CmdOrCtrl+Shift+V"));  // refused, so never registered
  EXPECT_FALSE(shell_->press_shortcut("not an accelerator"));
  shell_->drain();
  EXPECT_EQ(log,
            (std::vector<std::string>{"CmdOrCtrl+Shift+H pressed", "CmdOrCtrl+Shift+H released",
                                      "CmdOrCtrl+Shift+R pressed"}));
}

}  // namespace
}  // namespace quivra_desktop_lib::shell::headless

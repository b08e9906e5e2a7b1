// Row tables name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/running_app.hpp"
#include "app/tray_menu.hpp"
#include "history/test_support.hpp"

namespace quivra_desktop_lib::app {
namespace {

using shell::TrayMenuEntry;
using shell::headless::EmittedEvent;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::RunningApp;

TEST(TrayMenu, IsBuiltWithItsEntriesAndTheDefaultIcon) {
  RunningApp running;
  const auto tray = running.shell->tray();
  ASSERT_TRUE(tray.has_value());
  EXPECT_EQ(tray->id, "quivra-tray");
  EXPECT_EQ(tray->tooltip, "Quivra — Local Zero-Egress PII & Secret Shield");
  EXPECT_FALSE(tray->menu_on_left_click);
  EXPECT_EQ(tray->icon, testing::three_windows().default_icon);
  std::vector<std::string> lines;
  for (const TrayMenuEntry& entry : tray->menu) {
    lines.push_back(entry.kind == TrayMenuEntry::Kind::separator ? "---"
                                                                 : entry.id + ": " + entry.label);
  }
  EXPECT_THAT(
      lines,
      ElementsAre("open: Open Quivra Workbench", "history: Quick-Paste HUD (⌘⇧H)",
                  "scrub: Safe Paste Clipboard Now (⌘⇧V)", "rehydrate: Rehydrate Clipboard (⌘⇧R)",
                  "---", "mode_shortcut: Mode 1: Shortcut Shield (On-Demand)",
                  "mode_manager: Mode 2: Auto-Shield Clipboard Manager",
                  "mode_kel: Mode 3: KELDAR Companion Engine", "---", "toggle: Toggle Shield Armed",
                  "shred: Crypto-Shred RAM Vault & History", "---",
                  "quit: Quit Quivra (Zeroize RAM)"));
}

TEST(TrayMenu, ToggleTwicePausesThenArms) {
  RunningApp running;
  running.shell->clear_logs();
  running.shell->choose_tray_item("toggle");
  running.shell->choose_tray_item("toggle");
  running.shell->drain();
  EXPECT_THAT(running.shell->events(),
              ElementsAre(EmittedEvent{"quivra://history-updated", "\"Shield paused via tray\""},
                          EmittedEvent{"quivra://history-updated", "\"Shield armed via tray\""}));
  const auto guard = running.state_guard();
  EXPECT_TRUE(guard->shield_armed);
  EXPECT_EQ(guard->last_event_summary, "Shield armed via tray");
}

TEST(TrayMenu, ModeItemsSwitchWithoutTheCompanion) {
  struct Row {
    std::string id;
    state::OperatingMode mode;
    std::string summary;
  };
  const std::vector<Row> rows = {
      {"mode_kel", state::OperatingMode::kel_companion,
       "Switched to Mode 3: KELDAR Companion Engine (Local IPC socket)"},
      {"mode_shortcut", state::OperatingMode::shortcut, "Switched to Mode 1: Shortcut Shield"},
      {"mode_manager", state::OperatingMode::clipboard_manager,
       "Switched to Mode 2: Auto-Shield Clipboard Manager"},
  };
  RunningApp running;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    running.shell->clear_logs();
    running.shell->choose_tray_item(row.id);
    running.shell->drain();
    EXPECT_THAT(
        running.shell->events(),
        ElementsAre(EmittedEvent{"quivra://history-updated", nlohmann::json(row.summary).dump()}));
    EXPECT_EQ(running.state_guard()->operating_mode, row.mode);
  }
}

TEST(TrayMenu, ShredKeepsAForeignClipboardItem) {
  struct Row {
    std::string name;
    bool we_wrote;
    int clipboard_calls;
  };
  for (const Row& row : std::vector<Row>{{"another application copied after our write", true, 2},
                                         {"we never wrote", false, 0}}) {
    SCOPED_TRACE(row.name);
    RunningApp running;
    {
      const auto guard = running.state_guard();
      guard->history.push_back(history::testing::make_entry(
          "clip-1", "Hi [PERSON_1]", "Hi Ada", history::HistoryKind::scrubbed, 1'750'000'000));
    }
    if (row.we_wrote) {
      ASSERT_TRUE(running.invoke("copy_history_entry", R"({"id":"clip-1","useSafeTwin":true})").ok);
    }
    (void)running.desktop->copy_text("foreign");
    running.shell->choose_tray_item("shred");
    running.shell->drain();
    EXPECT_EQ(running.desktop->value_of(platform::kPlainTextType), "foreign");
    EXPECT_EQ(running.clipboard_calls, row.clipboard_calls);
    const auto guard = running.state_guard();
    EXPECT_THAT(guard->history, IsEmpty());
    EXPECT_TRUE(guard->vault.is_shredded());
    EXPECT_EQ(guard->last_event_summary, "RAM Vault & History zeroized via tray");
  }
}

TEST(TrayMenu, QuitWipesStopsAndExitsWithZero) {
  RunningApp running;
  {
    const auto guard = running.state_guard();
    guard->history.push_back(history::testing::make_entry(
        "clip-1", "Hi [PERSON_1]", "Hi Ada", history::HistoryKind::scrubbed, 1'750'000'000));
  }
  ASSERT_TRUE(std::filesystem::exists(running.socket_file));
  running.shell->choose_tray_item("quit");
  EXPECT_EQ(running.result(), 0);
  EXPECT_FALSE(std::filesystem::exists(running.socket_file));
  EXPECT_THAT(running.state_guard()->history, IsEmpty());
}

TEST(TrayIcon, OnlyALeftButtonReleaseFocusesMain) {
  using E = shell::TrayIconEvent;
  struct Row {
    std::string name;
    E event;
    bool focuses;
  };
  const std::vector<Row> rows = {
      {"left up", {E::Kind::click, shell::MouseButton::left, shell::MouseButtonState::up}, true},
      {"left down",
       {E::Kind::click, shell::MouseButton::left, shell::MouseButtonState::down},
       false},
      {"right up", {E::Kind::click, shell::MouseButton::right, shell::MouseButtonState::up}, false},
      {"double click",
       {E::Kind::double_click, shell::MouseButton::left, shell::MouseButtonState::up},
       false},
      {"enter", {E::Kind::enter, {}, {}}, false},
      {"move", {E::Kind::move, {}, {}}, false},
      {"leave", {E::Kind::leave, {}, {}}, false},
  };
  RunningApp running;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    running.shell->clear_logs();
    running.shell->tray_icon_event(row.event);
    running.shell->drain();
    if (row.focuses) {
      EXPECT_THAT(running.shell->operations(),
                  ElementsAre("main unminimize", "main show", "main set_focus"));
    } else {
      EXPECT_THAT(running.shell->operations(), IsEmpty());
    }
  }
}

TEST(TrayMenu, UnknownItemDoesNothing) {
  RunningApp running;
  running.shell->clear_logs();
  running.shell->choose_tray_item("settings");
  running.shell->drain();
  EXPECT_THAT(running.shell->operations(), IsEmpty());
  EXPECT_THAT(running.shell->events(), IsEmpty());
  EXPECT_EQ(running.state_guard()->last_event_summary, state::kInitialEventSummary);
}

TEST(GlobalShortcuts, EachRefusalGivesOneWarningAfterTheSocketWarning) {
  struct Row {
    std::string name;
    bool socket_refused;
    std::vector<std::pair<std::string, std::string>> refused;
    std::vector<std::string> warnings;
  };
  const std::string socket_warning =
      "Companion IPC socket unavailable: Refusing to bind socket inside world-writable directory.";
  const std::vector<Row> rows = {
      {"one taken", false, {{"CmdOrCtrl+Shift+V", "E"}}, {"Safe Paste shortcut unavailable: E"}},
      {"all three taken, socket refused",
       true,
       {{"CmdOrCtrl+Shift+H", "H"}, {"CmdOrCtrl+Shift+R", "R"}, {"CmdOrCtrl+Shift+V", "V"}},
       {socket_warning, "Safe Paste shortcut unavailable: V", "Rehydrate shortcut unavailable: R",
        "Quick-Paste HUD shortcut unavailable: H"}},
      {"none taken", false, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunningApp running(
        {.world_writable_socket_folder = row.socket_refused, .refused_accelerators = row.refused});
    EXPECT_EQ(running.state_guard()->shortcut_warnings, row.warnings);
    EXPECT_TRUE(running.watcher_started);
  }
}

TEST(GlobalShortcuts, QuickPasteKeyTogglesOnPressOnly) {
  RunningApp running;
  running.desktop->set_front_app(platform::RunningApp{"com.apple.Notes", "Notes"});
  running.shell->clear_logs();
  ASSERT_TRUE(running.shell->shortcut_event("CmdOrCtrl+Shift+H", shell::ShortcutState::released));
  running.shell->drain();
  EXPECT_THAT(running.shell->operations(), IsEmpty());

  ASSERT_TRUE(running.shell->press_shortcut("CmdOrCtrl+Shift+H"));
  running.shell->drain();
  EXPECT_THAT(running.shell->operations(), ElementsAre("hud center", "hud show", "hud set_focus"));
  ASSERT_TRUE(running.shell->press_shortcut("CmdOrCtrl+Shift+H"));
  running.shell->drain();
  EXPECT_FALSE(running.shell->window("hud")->visible);
}

TEST(GlobalShortcuts, ScrubKeyRunsTheClipboardScrub) {
  RunningApp running;
  running.desktop->set_front_app(platform::RunningApp{"com.openai.chat", "ChatGPT"});
  (void)running.desktop->copy_text("Mail ada.lovelace@example.com today");
  ASSERT_TRUE(running.shell->press_shortcut("CmdOrCtrl+Shift+V"));
  running.shell->drain();
  const auto text = running.desktop->value_of(platform::kPlainTextType);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->find("ada.lovelace@example.com"), std::string::npos) << *text;
}

}  // namespace
}  // namespace quivra_desktop_lib::app

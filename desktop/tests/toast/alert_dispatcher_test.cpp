/*
 * Tests the toast alert path. This covers the pure helpers for overlay size, position and preview
 * text, and dispatch_clipboard_alert running against a headless shell, a simulated desktop and a
 * simulated clock. Each alert bumps the app's alert generation, stores its payload in the
 * LastToastState slot registered with the app, and may post a native notification and show the
 * overlay window, depending on the delivery mode. The shell records queued operations and events,
 * and only performs them on drain or advance. So every check comes after the loop has run, and
 * timer behaviour is driven only by advancing the simulated clock.
 */
#include "toast/alert_dispatcher.hpp"

#include <gtest/gtest.h>

#include "platform/simulated/simulated_desktop.hpp"
#include "shell/headless/headless_shell.hpp"

namespace quivra_desktop_lib::toast {
namespace {

using shell::LogicalPosition;
using shell::MonitorInfo;
using std::chrono::milliseconds;

// A 2880x1800 monitor at scale 2 is 1440x900 in logical units, and every position row below is
// worked out from that.
const MonitorInfo kRetina{0, 0, 2880, 1800, 2.0};

// The fixture uses one shell, desktop, clock and app for each test. Registering last_ through
// manage is what gives stored() something to read, and the destructor stops the shell's loop.
class AlertDispatcherTest : public ::testing::Test {
 protected:
  AlertDispatcherTest() {
    shell_->set_monitors(kRetina, kRetina);
    app_.manage(last_);
  }
  ~AlertDispatcherTest() override { shell_->stop(); }

  // Raises an alert with fixed texts and waits for the loop to perform its requests.
  void alert(const OverlayNotificationConfig& config, std::string kind = "pii_removed",
             std::optional<std::string> preview = std::nullopt,
             std::string message = "2 private values removed") {
    dispatch_clipboard_alert(app_, config, std::move(kind), "PII Removed", std::move(message),
                             "Word", 2, -5, std::move(preview));
    // The dispatch only queues shell work, so drain is needed before any operation, event or
    // visibility check.
    shell_->drain();
  }

  // Copies the slot's content under its lock, so later alerts cannot change the value being
  // compared.
  std::optional<ToastNotificationPayload> stored() {
    auto slot = last_->slot.lock();
    return *slot;
  }

  // Filters the shell's event log down to the payloads of toast-show events.
  std::vector<std::string> toast_events() {
    std::vector<std::string> payloads;
    for (const auto& event : shell_->events()) {
      if (event.name == kToastShowEvent) payloads.push_back(event.payload);
    }
    return payloads;
  }

  std::shared_ptr<quivra_core::SimulatedClock> clock_ =
      std::make_shared<quivra_core::SimulatedClock>();
  std::shared_ptr<shell::headless::HeadlessShell> shell_ =
      std::make_shared<shell::headless::HeadlessShell>(clock_);
  std::shared_ptr<platform::simulated::SimulatedDesktop> desktop_ =
      std::make_shared<platform::simulated::SimulatedDesktop>();
  AppHandle app_{shell_, desktop_, clock_, Environment::with({})};
  std::shared_ptr<LastToastState> last_ = std::make_shared<LastToastState>();
};

// Unknown styles get the lightbox size, and matching is case-sensitive, so "Big_Banner" is not
// "big_banner".
TEST(OverlayGeometryTest, SizeByStyle) {
  struct Row {
    std::string style;
    shell::LogicalSize size;
  };
  for (const Row& row : std::vector<Row>{{"big_banner", {516, 212}},
                                         {"apple_notification", {396, 118}},
                                         {"small_banner", {412, 86}},
                                         {"lightbox", {456, 184}},
                                         {"Big_Banner", {456, 184}}}) {
    SCOPED_TRACE(row.style);
    EXPECT_EQ(overlay_size(row.style), row.size);
  }
}

// Worked example with the 456x184 lightbox on the 1440x900 logical monitor: centre is
// ((1440-456)/2, (900-184)/2) = (492, 358), and bottom right is (1440-456-24, 900-184-44) = (960,
// 672). So the margins are 24 at the sides, 54 at the top and 44 at the bottom. When the overlay
// is wider or taller than the monitor, the offset stops at zero, which puts it at the monitor's
// own origin.
TEST(OverlayGeometryTest, PositionOnTheMonitor) {
  const shell::LogicalSize lightbox{456, 184};
  struct Row {
    std::string name;
    std::string position;
    MonitorInfo monitor;
    LogicalPosition expected;
  };
  const std::vector<Row> rows = {
      {"centre at scale 2", "center", kRetina, {492, 358}},
      {"bottom right at scale 2", "bottom_right", kRetina, {960, 672}},
      {"top left", "top_left", kRetina, {24, 54}},
      {"top centre", "top_center", kRetina, {492, 54}},
      {"top right", "top_right", kRetina, {960, 54}},
      {"bottom left", "bottom_left", kRetina, {24, 672}},
      {"bottom centre", "bottom_center", kRetina, {492, 672}},
      {"unknown position centres", "middle", kRetina, {492, 358}},
      {"second monitor to the right", "top_left", {2880, 0, 1920, 1080, 1.0}, {2904, 54}},
      {"narrow monitor: right edge at its left", "top_right", {100, 0, 400, 300, 1.0}, {100, 54}},
      {"narrow monitor: centre at its left", "center", {100, 0, 400, 100, 1.0}, {100, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(overlay_position(row.position, row.monitor, lightbox), row.expected);
  }
}

// Collapses runs of any white space, including no-break and wide spaces, into one space and trims
// both ends. All-blank input gives no preview. The length limit counts characters, not bytes: up
// to 132 characters pass unchanged. Longer text keeps its first 132 characters and adds an
// ellipsis, and a space at the cut is dropped.
TEST(OverlayPreviewTest, CollapsesAndCuts) {
  const std::string word = "\u00E9";  // two bytes, one character
  struct Row {
    std::string name;
    std::string input;
    std::optional<std::string> preview;
  };
  std::string exact;
  for (int i = 0; i < 66; ++i) exact += word + " ";
  // 66 two-byte characters plus 65 spaces make 131 characters but 197 bytes, which shows that the
  // limit counts characters.
  exact.pop_back();  // 131 characters
  const std::vector<Row> rows = {
      {"runs of white space", "  a \n\t b\u3000\u2003c  ", "a b c"},
      {"only white space", " \n\u00A0 ", std::nullopt},
      {"empty", "", std::nullopt},
      {"132 characters unchanged", exact + "x", exact + "x"},
      {"133 characters cut", exact + "xy", exact + "x\u2026"},
      {"cut at a collapsed space", exact + "x   y", exact + "x\u2026"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(collapse_preview(row.input), row.preview);
  }
}

TEST_F(AlertDispatcherTest, DeliveryModes) {
  struct Row {
    std::string mode;
    bool native;
    bool overlay;
  };
  // Mapping per mode: "both" sends both, "apple_notification" only the native notification,
  // "native_always" only the overlay, and any other value neither. The payload is stored in every
  // case.
  const std::vector<Row> rows = {{"both", true, true},
                                 {"apple_notification", true, false},
                                 {"native_always", false, true},
                                 {"unknown", false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    const auto notifications_before = desktop_->notifications().size();
    shell_->clear_logs();
    OverlayNotificationConfig config;
    config.delivery_mode = row.mode;
    alert(config);
    EXPECT_EQ(desktop_->notifications().size() - notifications_before, row.native ? 1u : 0u);
    EXPECT_EQ(toast_events().size(), row.overlay ? 1u : 0u);
    EXPECT_EQ(shell_->is_visible(kToastWindowLabel), row.overlay);
    ASSERT_TRUE(stored().has_value());  // stored whatever is shown
    EXPECT_EQ(stored()->id, app_.alert_generation().load());
    // Hiding now between rows resets the window, so each row's visibility check starts from
    // hidden.
    hide_toast_now(app_);
    shell_->drain();
  }
}

TEST_F(AlertDispatcherTest, OverlayRequestsAndPayload) {
  OverlayNotificationConfig config;
  config.position = "bottom_right";
  alert(config, "pii_removed", "Hello   [PERSON_1]\n");
  // The overlay is sized, placed, pinned above other windows and put on all workspaces before it
  // is shown. The default lightbox style gives 456x184 at the bottom-right point (960, 672).
  EXPECT_EQ(shell_->operations(),
            (std::vector<std::string>{"toast set_size 456x184", "toast set_position 960,672",
                                      "toast set_always_on_top true",
                                      "toast set_visible_on_all_workspaces true", "toast show"}));
  // The payload's id is the new alert generation, here 1. The preview is collapsed, and the
  // duration is the default 3000 ms.
  EXPECT_EQ(
      toast_events(),
      std::vector<std::string>{
          R"({"id":1,"kind":"pii_removed","title":"PII Removed","subtitle":"2 private values removed","appName":"Word","tokenCount":2,"byteDelta":-5,"safePreview":"Hello [PERSON_1]","style":"lightbox","position":"bottom_right","durationMs":3000})"});
  EXPECT_EQ(stored()->safe_preview, "Hello [PERSON_1]");
}

// Placement uses the current monitor first and the primary second: 1000x800 at scale 1 centres to
// (272, 308). With neither monitor, the shell is told to centre the window itself. The placement
// is always the second operation, after set_size.
TEST_F(AlertDispatcherTest, MonitorFallbacks) {
  struct Row {
    std::string name;
    std::optional<MonitorInfo> current;
    std::optional<MonitorInfo> primary;
    std::string placement;
  };
  const std::vector<Row> rows = {
      {"current monitor", MonitorInfo{0, 0, 1000, 800, 1.0}, kRetina, "toast set_position 272,308"},
      {"primary when no current", std::nullopt, kRetina, "toast set_position 492,358"},
      {"no monitor: the shell centres", std::nullopt, std::nullopt, "toast center"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    shell_->set_monitors(row.current, row.primary);
    shell_->clear_logs();
    alert(OverlayNotificationConfig{});
    ASSERT_GE(shell_->operations().size(), 2u);
    EXPECT_EQ(shell_->operations()[1], row.placement);
    EXPECT_EQ(toast_events().size(), 1u);
  }
}

// With the toast window gone, the native notification is still sent and the alert is stored. No
// overlay operation or hide timer is queued.
TEST_F(AlertDispatcherTest, WithoutToastWindowTheAlertIsOnlyStored) {
  shell_->remove_window(kToastWindowLabel);
  shell_->drain();
  shell_->clear_logs();
  OverlayNotificationConfig config;
  config.delivery_mode = "both";
  alert(config);
  EXPECT_TRUE(stored().has_value());
  EXPECT_TRUE(toast_events().empty());
  EXPECT_TRUE(shell_->operations().empty());
  EXPECT_EQ(desktop_->notifications().size(), 1u);
  EXPECT_EQ(shell_->pending_timers(), 0u);
}

// A disabled config returns before anything else: the generation stays at 1 from the first alert,
// the slot keeps its earlier payload, and nothing reaches the shell or the desktop.
TEST_F(AlertDispatcherTest, DisabledAlertsLeaveEverythingAlone) {
  alert(OverlayNotificationConfig{});
  const auto before = stored();
  shell_->clear_logs();
  OverlayNotificationConfig off;
  off.enabled = false;
  off.delivery_mode = "both";
  alert(off);
  EXPECT_EQ(app_.alert_generation().load(), 1u);
  EXPECT_EQ(stored(), before);
  EXPECT_TRUE(shell_->events().empty());
  EXPECT_TRUE(shell_->operations().empty());
  EXPECT_TRUE(desktop_->notifications().empty());
}

// Only pii_removed keeps a preview, collapsed as in collapse_preview. Other kinds store none even
// when given one.
TEST_F(AlertDispatcherTest, PreviewOnlyForRemovals) {
  struct Row {
    std::string kind;
    std::optional<std::string> preview;
    std::optional<std::string> stored_preview;
  };
  const std::vector<Row> rows = {
      {"pii_removed", "a  b", "a b"},
      {"pii_removed", " \t", std::nullopt},
      {"pii_restored", "a b", std::nullopt},
      {"blocked", "a b", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    alert(OverlayNotificationConfig{}, row.kind, row.preview);
    EXPECT_EQ(stored()->safe_preview, row.stored_preview);
  }
}

// The native body is the preview for removals and the message for restorations. For blocked alerts
// it is a fixed sentence, so the message given to the alert is not copied into the notification
// body. The title gets a fixed prefix and the subtitle is the app name.
TEST_F(AlertDispatcherTest, NativeNotificationBody) {
  OverlayNotificationConfig native;
  native.delivery_mode = "apple_notification";
  alert(native, "pii_removed", "Dear  [PERSON_1]");
  alert(native, "pii_restored", std::nullopt, "1 private value re-added");
  alert(native, "blocked", std::nullopt, "Tier-3 reason naming Project Falcon");
  const auto lines = desktop_->notifications();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "display notification \"Dear [PERSON_1]\" with title \"Quivra \u00B7 PII Removed\" "
            "subtitle \"Word\"");
  EXPECT_NE(lines[1].find("\"1 private value re-added\""), std::string::npos);
  // A model-written reason stays in the overlay and the stored alert, never in the notification.
  EXPECT_NE(lines[2].find("\"Blocked by Layer-7 Fail-Closed policy.\""), std::string::npos);
  EXPECT_EQ(lines[2].find("Falcon"), std::string::npos);
  EXPECT_EQ(stored()->subtitle, "Tier-3 reason naming Project Falcon");
}

// The hide timer fires 3220 ms after an alert with the default 3000 ms duration. At 3220 ms the
// first alert's timer sees that the generation has moved on and leaves the window alone. The
// second alert, made at 1000 ms, hides it at 4220 ms, and no timer is left.
TEST_F(AlertDispatcherTest, NewerAlertGovernsTheAutoHide) {
  alert(OverlayNotificationConfig{});
  shell_->advance(milliseconds(1000));
  alert(OverlayNotificationConfig{});
  shell_->advance(milliseconds(2220));  // 3220 ms: the first alert's timer finds a newer one
  EXPECT_TRUE(shell_->window(kToastWindowLabel)->visible);
  shell_->advance(milliseconds(999));
  EXPECT_TRUE(shell_->window(kToastWindowLabel)->visible);
  shell_->advance(milliseconds(1));  // 4220 ms
  EXPECT_FALSE(shell_->window(kToastWindowLabel)->visible);
  EXPECT_EQ(shell_->pending_timers(), 0u);
}

// hide_toast_now also bumps the generation, here from 1 to 2, so the timer from the earlier alert
// no longer matches when it fires and does nothing.
TEST_F(AlertDispatcherTest, HideNowHidesAndCancelsThePendingHide) {
  alert(OverlayNotificationConfig{});
  hide_toast_now(app_);
  shell_->drain();
  EXPECT_FALSE(shell_->window(kToastWindowLabel)->visible);
  EXPECT_EQ(app_.alert_generation().load(), 2u);

  shell_->show(kToastWindowLabel);  // shown by other means: the old timer must leave it
  shell_->advance(milliseconds(3220));
  EXPECT_TRUE(shell_->window(kToastWindowLabel)->visible);
}

// An exception thrown while the slot's lock guard is held marks the slot poisoned. Later alerts
// leave a poisoned slot's content as it was but still show the overlay.
TEST_F(AlertDispatcherTest, PoisonedSlotKeepsItsContent) {
  alert(OverlayNotificationConfig{});
  const auto before = stored();
  try {
    auto slot = last_->slot.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  alert(OverlayNotificationConfig{});
  auto slot = last_->slot.lock();
  EXPECT_TRUE(slot.poisoned());
  EXPECT_EQ(*slot, before);
  EXPECT_EQ(toast_events().size(), 2u);  // the overlay still shows
}

// Without manage, the app has no slot to store into, but the alert is shown all the same.
TEST_F(AlertDispatcherTest, WithoutRegisteredSlotTheAlertStillShows) {
  AppHandle bare{shell_, desktop_, clock_, Environment::with({})};
  dispatch_clipboard_alert(bare, OverlayNotificationConfig{}, "blocked", "Clipboard Blocked", "m",
                           "Word", 0, 0, std::nullopt);
  shell_->drain();
  EXPECT_EQ(toast_events().size(), 1u);
  EXPECT_TRUE(shell_->window(kToastWindowLabel)->visible);
}

}  // namespace
}  // namespace quivra_desktop_lib::toast

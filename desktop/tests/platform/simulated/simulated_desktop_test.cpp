/*
 * Runs the shared desktop contract suite against the simulated backend through a driver that turns
 * each contract step into a direct call on a SimulatedDesktop. It then checks what is particular
 * to this backend: its macOS display texts, replacement of invalid UTF-8 on read, notifications
 * logged as script lines, the frontmost app's JSON and the secure-input switch.
 */
#include "platform/simulated/simulated_desktop.hpp"

#include <gtest/gtest.h>

#include "platform/clipboard.hpp"
#include "platform/desktop_contract.hpp"

namespace quivra_desktop_lib::platform::testing {
namespace {

using simulated::SimulatedDesktop;

// The factory in the instantiation below makes a fresh driver for each contract test, so each test
// owns its own SimulatedDesktop and no clipboard state carries over.
class SimulatedDriver final : public DesktopDriver {
 public:
  DesktopPlatform& platform() override { return desktop_; }
  void other_app_copies(const std::vector<TypedValue>& values) override {
    std::vector<SimulatedDesktop::TypedValue> item;
    for (const auto& [type, value] : values) item.push_back({type, value});
    desktop_.copy_item(item);
  }
  // Both setters return true because the simulated desktop takes any value directly.
  bool set_front_app(const std::optional<RunningApp>& app) override {
    desktop_.set_front_app(app);
    return true;
  }
  bool set_running_apps(const std::vector<RunningApp>& apps) override {
    desktop_.set_running_apps(apps);
    return true;
  }

 private:
  SimulatedDesktop desktop_;
};

INSTANTIATE_TEST_SUITE_P(Simulated, DesktopContractTest,
                         ::testing::Values(DesktopBackend{
                             "Simulated", [] { return std::make_unique<SimulatedDriver>(); }}),
                         backend_name);

TEST(SimulatedDesktopTest, SpeaksTheMacTexts) {
  SimulatedDesktop desktop;
  const DisplayTexts& texts = desktop.display_texts();
  EXPECT_EQ(texts.os, "macos");
  EXPECT_EQ(texts.scrub_shortcut, "\u2318\u21E7V");
  // Size counts bytes: each of the two symbols takes three UTF-8 bytes and the letter one, so 3 +
  // 3 + 1 = 7.
  EXPECT_EQ(texts.scrub_shortcut.size(), 7u);
  EXPECT_EQ(texts.rehydrate_shortcut, "\u2318\u21E7R");
  EXPECT_EQ(texts.history_shortcut, "\u2318\u21E7H");
  EXPECT_EQ(texts.paste_key, "\u2318V");
  EXPECT_EQ(texts.screenshot_hint, "use macOS Vision OCR app for pixel masking");
}

TEST(SimulatedDesktopTest, InvalidUtf8FromOtherAppsIsReplaced) {
  SimulatedDesktop desktop;
  // Both the lone \xFF and the trailing \xC3, whose sequence never ends, are each replaced by
  // U+FFFD.
  desktop.copy_text(
      "a\xFF"
      "b\xC3");
  const auto read = read_clipboard(desktop, false);
  ASSERT_TRUE(read.has_value() && read->has_value());
  EXPECT_EQ((*read)->text.view(),
            "a\uFFFD"
            "b\uFFFD");
}

TEST(SimulatedDesktopTest, NotificationsAreLoggedAsTheirScriptLine) {
  SimulatedDesktop desktop;
  desktop.post_notification("PII Removed", "Word", "2 \"values\"");
  EXPECT_EQ(desktop.notifications(),
            std::vector<std::string>{"display notification \"2 \\\"values\\\"\" with title "
                                     "\"Quivra \u00B7 PII Removed\" subtitle \"Word\""});
}

TEST(FrontmostAppTest, JsonKeepsKeyOrderAndNullTitle) {
  // The dump keeps keys in insertion order, and an absent window title is written as null rather
  // than left out.
  const FrontmostApp desktop{"", "Desktop", "macos", std::nullopt};
  EXPECT_EQ(to_json(desktop).dump(),
            R"({"identifier":"","name":"Desktop","os":"macos","windowTitle":null})");
  const FrontmostApp chat{"com.google.chrome", "ChatGPT (Simulated)", "macos", "ChatGPT"};
  EXPECT_EQ(
      to_json(chat).dump(),
      R"j({"identifier":"com.google.chrome","name":"ChatGPT (Simulated)","os":"macos","windowTitle":"ChatGPT"})j");
}

TEST(SimulatedDesktopTest, SecureInputFollowsTheDriver) {
  SimulatedDesktop desktop;
  EXPECT_FALSE(desktop.secure_input_active());
  desktop.set_secure_input(true);
  EXPECT_TRUE(desktop.secure_input_active());
}

}  // namespace
}  // namespace quivra_desktop_lib::platform::testing

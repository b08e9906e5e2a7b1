// The product's alert page in its window, started by the first alert as the program starts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/gtk/gui_harness.hpp"

namespace quivra_desktop_lib::shell::gtk {
namespace {

using quivra_gtk_test::eventually;
using quivra_gtk_test::page_script;
using quivra_gtk_test::shared_shell;

constexpr const char* kFirstAlert = R"({"id":1,"kind":"pii_removed","title":"PII Removed",
  "subtitle":"1 sensitive detail scrubbed in 0.10 ms","appName":"","tokenCount":1,"byteDelta":-12,
  "safePreview":"Mail [EMAIL_1]","style":"lightbox","position":"center","durationMs":3000})";

// Waits (boundedly) until the live region holds the alert, then gives what the page noted of the
// region per frame since it started (see the recorder in gtk_test_main.cpp).
constexpr const char* kRegionFramesOnceShown = R"(
const shown = () => (document.querySelector('[aria-live]')?.textContent ?? '').includes('PII Removed');
for (let tries = 0; tries < 500 && !shown(); tries += 1) {
  await new Promise((resolve) => setTimeout(resolve, 20));
}
// The recorder notes a frame before any callback asked for later in it.
await new Promise((resolve) => requestAnimationFrame(resolve));
return {shown: shown(), frames: window.__quivraRegionFrames ?? null};)";

TEST(GuiProductPageTest, FirstAlertGoesIntoALiveRegionDrawnEmptyBefore) {
  QUIVRA_REQUIRE_PRODUCT_PAGES();
  auto& shell = *shared_shell();
  ASSERT_EQ(shell.window_facts("toast").get().uri, "") << "the alert page runs before any alert";

  // As the alert dispatcher raises an alert: the host holds it, the event reaches no page yet,
  // and the showing starts the page, which asks for the held alert.
  quivra_gtk_test::hold_alert(kFirstAlert);
  EXPECT_TRUE(shell.emit("quivra://toast-show", nlohmann::ordered_json::parse(kFirstAlert)));
  shell.show("toast");

  const auto answer = page_script("toast", kRegionFramesOnceShown);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  const auto seen = nlohmann::json::parse(*answer);
  ASSERT_TRUE(seen["shown"].get<bool>()) << *answer;
  const auto frames = seen["frames"].get<std::vector<std::string>>();
  // One node throughout, drawn empty in at least one frame before the alert's text went in.
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back(), "text") << *answer;
  EXPECT_EQ(std::ranges::count(frames, "replaced"), 0) << *answer;
  EXPECT_EQ(std::ranges::count(frames, "text"), 1) << *answer;
  EXPECT_EQ(std::ranges::count(frames, "empty"), 1) << *answer;

  // And the window comes up with the card.
  EXPECT_TRUE(eventually([&] { return shell.window_facts("toast").get().mapped; }));
  shell.hide("toast");
  EXPECT_TRUE(eventually([&] { return !shell.window_facts("toast").get().mapped; }));
}

}  // namespace
}  // namespace quivra_desktop_lib::shell::gtk

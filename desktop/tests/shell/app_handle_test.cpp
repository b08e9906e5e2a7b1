/*
 * Tests AppHandle built over a headless shell, a simulated desktop and a simulated clock. Copies
 * of a handle share the state stored per type, the alert counter and the environment. The scan
 * progress emitter built from a handle sends one JSON event for each call through the shell.
 */
#include "app_handle.hpp"

#include <gtest/gtest.h>

#include "platform/simulated/simulated_desktop.hpp"
#include "scan_progress.hpp"
#include "shell/headless/headless_shell.hpp"

namespace quivra_desktop_lib {
namespace {

// Serves only as a type key for manage and state.
struct Slot {
  int value = 0;
};

class AppHandleTest : public ::testing::Test {
 protected:
  // Stops the headless shell after each test so no shell outlives its fixture.
  void TearDown() override { shell_->stop(); }

  // The shell and the handle share this one clock.
  std::shared_ptr<quivra_core::SimulatedClock> clock_ =
      std::make_shared<quivra_core::SimulatedClock>();
  std::shared_ptr<shell::headless::HeadlessShell> shell_ =
      std::make_shared<shell::headless::HeadlessShell>(clock_);
  AppHandle app_{shell_, std::make_shared<platform::simulated::SimulatedDesktop>(), clock_,
                 Environment::with({{"HOME", "/home/u"}})};
};

// The first manage for a type wins: the second returns false and the stored value stays 7, seen
// through either copy.
TEST_F(AppHandleTest, CopiesShareStateByType) {
  EXPECT_EQ(app_.state<Slot>(), nullptr);
  const AppHandle copy = app_;
  EXPECT_TRUE(copy.manage(std::make_shared<Slot>(Slot{7})));
  EXPECT_FALSE(app_.manage(std::make_shared<Slot>(Slot{9})));
  ASSERT_NE(app_.state<Slot>(), nullptr);
  EXPECT_EQ(app_.state<Slot>()->value, 7);
  // The counter is shared, so a bump through the copy is read back as 1 through the original.
  copy.alert_generation().fetch_add(1);
  EXPECT_EQ(app_.alert_generation().load(), 1u);
  EXPECT_EQ(app_.environment().get("HOME"), "/home/u");
  EXPECT_EQ(app_.environment().get("USERPROFILE"), std::nullopt);
  EXPECT_EQ(app_.loopback_ports(), LoopbackPorts{});
}

TEST_F(AppHandleTest, ProgressEmitterSendsStageThenLabel) {
  ScanProgress progress = make_scan_progress_emitter(app_);
  progress("tier2", "Scanning \u00B7 Tier 2 GLiNER2-PII\u2026");
  // From here on the headless shell refuses emits with the reason "closed".
  shell_->refuse_emits("closed");
  progress("tier1", "dropped");  // a refused emit is dropped without effect
  // Only the first call is recorded, as an object with "stage" before "label" and the Unicode text
  // kept as it was.
  EXPECT_EQ(shell_->events(),
            (std::vector<shell::headless::EmittedEvent>{
                {"quivra://scan-progress",
                 "{\"stage\":\"tier2\",\"label\":\"Scanning \u00B7 Tier 2 GLiNER2-PII\u2026\"}"}}));
}

}  // namespace
}  // namespace quivra_desktop_lib

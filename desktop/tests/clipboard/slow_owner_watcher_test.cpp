// The Mode 2 watcher on a real X server, against a clipboard owner that is slow to answer.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "clipboard/mode2_watcher.hpp"
#include "environment.hpp"
#include "platform/make_desktop_platform.hpp"
#include "platform/x11/child_process.hpp"
#include "platform/x11/test_display.hpp"
#include "shell/headless/headless_shell.hpp"
#include "state/desktop_state.hpp"
#include "toast/toast_payload.hpp"

namespace quivra_desktop_lib::clipboard {
namespace {

using quivra_x11_test::ChildProcess;
using quivra_x11_test::eventually;
using quivra_x11_test::run_to_end;
using quivra_x11_test::xclip_paste;

// The copied text holds two addresses, so a scrub must replace both.
constexpr std::string_view kCopied =
    "Contact anna.keller@example.ch or bruno.meier@example.ch today";
// What a scrubbed copy reads as: each address becomes a numbered placeholder in the order it
// appears.
constexpr std::string_view kSafeTwin = "Contact [EMAIL_1] or [EMAIL_2] today";
// No paste may contain this address, whichever row runs.
constexpr std::string_view kRealValue = "anna.keller@example.ch";

class X11SlowOwnerWatcher : public ::testing::Test {
 protected:
  // Skips when no test display is available; otherwise builds the real desktop platform on that
  // display, turns Tier 2 off so only the built-in recogniser runs, and registers the state and
  // toast slot the watcher reads.
  void SetUp() override {
    if (const auto why = quivra_x11_test::gui_skip_reason()) GTEST_SKIP() << *why;
    auto made = platform::make_desktop_platform(
        Environment::with({{"DISPLAY", quivra_x11_test::test_display_name()}}));
    ASSERT_TRUE(made.has_value()) << made.error();
    const auto clock = quivra_core::system_clock_source();
    shell_ = std::make_shared<shell::headless::HeadlessShell>(clock);
    app_.emplace(shell_, *made, clock, Environment::with({}));
    state_ = std::make_shared<state::DesktopState>(clock, app_->environment());
    lock_state(*state_)->tiers.tier2_gliner_enabled = false;
    app_->manage(state_);
    app_->manage(std::make_shared<toast::LastToastState>());
  }
  // shell_ stays null when SetUp skipped or stopped before creating it.
  void TearDown() override {
    if (shell_) shell_->stop();
  }

  // Ticks as the watcher thread does until `done` holds or `limit` passes.
  bool watch_until(const std::function<bool()>& done, std::chrono::seconds limit) {
    // Uses the steady clock, so the limit is real time; returns true right after the tick on which
    // `done` first holds.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      watcher_tick(*app_, local_);
      if (done()) return true;
      std::this_thread::sleep_for(kWatcherInterval);
    }
    return false;
  }

  std::string summary() { return lock_state(*state_)->last_event_summary; }

  std::shared_ptr<shell::headless::HeadlessShell> shell_;
  std::optional<AppHandle> app_;
  std::shared_ptr<state::DesktopState> state_;
  WatcherLocal local_;
};

// Runs two rows: an owner that answers late gets its copy replaced by the scrubbed twin, and an
// owner that never answers gets the clipboard cleared and one fail-closed block counted.
TEST_F(X11SlowOwnerWatcher, ALateOwnerIsScrubbedASilentOneCleared) {
  struct Row {
    std::string delay;
    std::string pasted;  // what every reader gets once the watcher has acted
    std::uint64_t fail_closed_blocks;
  };
  for (const Row& row : {Row{"700", std::string(kSafeTwin), 0}, Row{"never", "", 1}}) {
    SCOPED_TRACE(row.delay);
    // Each row starts from fresh watcher state so it does not inherit what the previous row saw.
    local_ = watcher_init(*app_);
    // The state is shared across rows, so the check compares against this baseline.
    const std::uint64_t blocks = lock_state(*state_)->counters.fail_closed_blocks;
    ChildProcess owner(quivra_x11_test::slow_owner_copy(row.delay, kCopied));
    // Waits until the owner reports it holds the selection before the watcher starts ticking.
    ASSERT_TRUE(eventually([&] { return owner.output() == "owner\n"; }));

    // The owner lets go of the selection once the watcher has put its own item there.
    EXPECT_TRUE(watch_until([&] { return owner.wait(std::chrono::milliseconds(0)).has_value(); },
                            std::chrono::seconds(15)));
    // Pastes three times with a tick in between, so the result must stay the same on later ticks.
    for (int paste = 0; paste < 3; ++paste) {
      const std::string pasted = run_to_end(xclip_paste()).output;
      EXPECT_EQ(pasted, row.pasted);
      EXPECT_EQ(pasted.find(kRealValue), std::string::npos);
      watcher_tick(*app_, local_);
    }
    EXPECT_EQ(lock_state(*state_)->counters.fail_closed_blocks, blocks + row.fail_closed_blocks);
    // Only the cleared row records a fail-closed summary.
    if (row.fail_closed_blocks > 0) {
      EXPECT_EQ(summary(),
                "Fail-closed: Mode 2 cleared unreadable clipboard (owner did not answer)");
    }
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::clipboard

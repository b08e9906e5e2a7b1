// The Mode 2 watcher on the real X11 clipboard, with windows named by their WM_CLASS as Linux
// applications name theirs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app_handle.hpp"
#include "clipboard/mode2_watcher.hpp"
#include "platform/make_desktop_platform.hpp"
#include "platform/x11/child_process.hpp"
#include "platform/x11/test_display.hpp"
#include "shell/headless/headless_shell.hpp"
#include "state/desktop_state.hpp"
#include "support/fake_loopback_server.hpp"
#include "support/temp_dir.hpp"
#include "toast/toast_payload.hpp"

namespace quivra_desktop_lib::clipboard {
namespace {

using quivra_x11_test::ChildProcess;
using quivra_x11_test::eventually;
using quivra_x11_test::run_to_end;
using quivra_x11_test::TestWindows;

constexpr std::string_view kPayment = "Pay CH93 0076 2011 6238 5295 7 by Friday";
constexpr std::string_view kSafePayment = "Pay [IBAN_1] by Friday";

std::string clipboard_text() {
  return run_to_end(quivra_x11_test::xclip_paste()).output;
}

class X11LinuxApps : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = quivra_x11_test::gui_skip_reason()) GTEST_SKIP() << *why;
    Environment environment = Environment::with(
        {{"DISPLAY", quivra_x11_test::test_display_name()}, {"HOME", home_.path().string()}});
    // Nothing of ours listens there, so no test reaches a model server a developer runs.
    using quivra_test::unused_loopback_port;
    environment.loopback_ports = LoopbackPorts{unused_loopback_port(), unused_loopback_port(),
                                               unused_loopback_port(), unused_loopback_port()};
    auto platform = platform::make_desktop_platform(environment);
    ASSERT_TRUE(platform.has_value()) << platform.error();
    app_ = std::make_unique<AppHandle>(shell_, *platform, clock_, environment);
    state_ = std::make_shared<state::DesktopState>(clock_, app_->environment());
    app_->manage(state_);
    app_->manage(std::make_shared<toast::LastToastState>());
    lock_state(*state_)->tiers.tier2_gliner_enabled = false;
  }
  void TearDown() override { shell_->stop(); }

  // Ticks the watcher until the clipboard reads `expected`.
  bool ticks_until_clipboard_is(std::string_view expected) {
    return eventually([&] {
      watcher_tick(*app_, local_);
      return clipboard_text() == expected;
    });
  }

  std::shared_ptr<quivra_core::SimulatedClock> clock_ =
      std::make_shared<quivra_core::SimulatedClock>();
  std::shared_ptr<shell::headless::HeadlessShell> shell_ =
      std::make_shared<shell::headless::HeadlessShell>(clock_);
  quivra_desktop_lib::testing::TempDir home_;
  std::unique_ptr<AppHandle> app_;
  std::shared_ptr<state::DesktopState> state_;
  WatcherLocal local_;
};

TEST_F(X11LinuxApps, BrowserCopyIsScrubbedAndWriterGetsTheRealTextBack) {
  TestWindows windows;
  const unsigned long browser =
      windows.create({"firefox", std::nullopt, "Online banking - Mozilla Firefox"});
  const unsigned long writer =
      windows.create({"libreoffice-writer", std::nullopt, "Invoice.odt - LibreOffice Writer"});
  windows.activate(browser);
  local_ = watcher_init(*app_);

  {
    const ChildProcess copy(quivra_x11_test::xclip_copy(), kPayment);
    ASSERT_TRUE(eventually([] { return clipboard_text() == kPayment; }));
    EXPECT_TRUE(ticks_until_clipboard_is(kSafePayment));
  }
  EXPECT_EQ(lock_state(*state_)->history.front().source_identifier, "firefox");

  windows.activate(writer);
  EXPECT_TRUE(ticks_until_clipboard_is(kPayment));
  windows.activate(browser);
  EXPECT_TRUE(ticks_until_clipboard_is(kSafePayment));
}

}  // namespace
}  // namespace quivra_desktop_lib::clipboard

#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "platform/x11/test_display.hpp"
#include "platform/x11/x11_session.hpp"

namespace quivra_x11_test {

// A test with a patient session of its own on the test display; skipped where the display tests
// cannot run.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = gui_skip_reason()) GTEST_SKIP() << *why;
    open_session();
  }

  // A new session in place of the one open.
  void open_session() {
    session_.reset();
    auto opened =
        quivra_desktop_lib::platform::x11::X11Session::open(test_display_name(), kPatientOptions);
    ASSERT_TRUE(opened) << opened.error();
    session_ = std::move(*opened);
  }

  std::unique_ptr<quivra_desktop_lib::platform::x11::X11Session> session_;
};

}  // namespace quivra_x11_test

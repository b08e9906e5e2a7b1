// The desktop contract over the X11 backend, with a scripted client on a second connection as the
// other application, test windows as the application in front and named processes as the
// running applications.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop_contract.hpp"
#include "platform/pasteboard_types.hpp"
#include "platform/x11/child_process.hpp"
#include "platform/x11/item_types.hpp"
#include "platform/x11/process_list.hpp"
#include "platform/x11/scripted_owner.hpp"
#include "platform/x11/selection_watch.hpp"
#include "platform/x11/test_display.hpp"
#include "platform/x11/x11_desktop_platform.hpp"

namespace quivra_desktop_lib::platform::testing {
namespace {

using quivra_x11_test::eventually;

// How another X11 application offers a value the seam names by its own type; types that went
// unlisted, by refusing TARGETS.
std::pair<std::string, quivra_x11_test::Reply> offered(const TypedValue& value) {
  static const std::map<std::string, std::string, std::less<>> targets = {
      {std::string(kPlainTextType), "UTF8_STRING"}, {std::string(kPngType), "image/png"},
      {std::string(kTiffType), "image/tiff"},       {std::string(kJpegType), "image/jpeg"},
      {std::string(kHtmlType), "text/html"},        {std::string(kRtfType), "text/rtf"},
      {std::string(kFileUrlType), "text/uri-list"},
  };
  quivra_x11_test::Reply reply;
  reply.bytes = value.value;
  if (value.type == kConcealedType) {
    reply.bytes = x11::kPasswordHintSecret;
    return {std::string(x11::kPasswordHintTarget), reply};
  }
  if (value.type == kUnlistedTypesType) {
    reply.mode = quivra_x11_test::Reply::Mode::refuse;
    return {"TARGETS", reply};
  }
  const auto target = targets.find(value.type);
  return {target != targets.end() ? target->second : value.type, reply};
}

class X11Driver final : public DesktopDriver {
 public:
  X11Driver() {
    auto session = x11::X11Session::open(quivra_x11_test::test_display_name(),
                                         quivra_x11_test::kPatientOptions);
    if (session) platform_ = std::make_shared<x11::X11DesktopPlatform>(std::move(*session), "");
  }
  bool ready() const { return platform_ != nullptr; }

  DesktopPlatform& platform() override { return *platform_; }

  void other_app_copies(const std::vector<TypedValue>& values) override {
    std::map<std::string, quivra_x11_test::Reply> script;
    for (const TypedValue& value : values) script.insert(offered(value));
    const std::int64_t before = platform_->change_count();
    // The new owner takes the selection before the old one closes, so the count moves once.
    auto owner = std::make_unique<quivra_x11_test::ScriptedOwner>(std::move(script));
    const unsigned long window = owner->window();
    EXPECT_TRUE(owner->owns()) << "the other application did not get the clipboard";
    owner_ = std::move(owner);
    // Wait for the change event of this very copy: a moved count alone may stem from an earlier
    // change. The platform counts it once its own copy of the event has come in.
    EXPECT_TRUE(watch_.wait_for_owner(window)) << "the server never announced the copy";
    EXPECT_TRUE(quivra_x11_test::eventually([&] { return platform_->change_count() > before; }));
  }

  bool set_front_app(const std::optional<RunningApp>& app) override {
    if (!app) {
      windows_.activate(0);
    } else {
      // An X11 window names its application once, by its class.
      if (!app->bundle_id || app->bundle_id != app->name) return false;
      windows_.activate(windows_.create({*app->bundle_id, std::nullopt, std::nullopt}));
    }
    // The platform follows the active window from the server's events.
    EXPECT_TRUE(quivra_x11_test::eventually([&] {
      const auto front = platform_->front_app();
      return app ? front && front->bundle_id == app->bundle_id : !front;
    }));
    return true;
  }

  bool set_running_apps(const std::vector<RunningApp>& apps) override {
    // Processes have names only.
    for (const RunningApp& app : apps) {
      if (app.bundle_id || !app.name || app.name->empty() || app.name->size() > 15) return false;
    }
    processes_.clear();
    for (const RunningApp& app : apps) {
      const auto& process =
          processes_.emplace_back(std::make_unique<quivra_x11_test::NamedProcess>(*app.name));
      EXPECT_TRUE(eventually([&] { return x11::process_name(process->pid()) == app.name; }));
    }
    return true;
  }

 private:
  std::shared_ptr<DesktopPlatform> platform_;
  // Opened before any copy, so it hears every one.
  quivra_x11_test::SelectionWatch watch_;
  std::unique_ptr<quivra_x11_test::ScriptedOwner> owner_;
  quivra_x11_test::TestWindows windows_;
  std::vector<std::unique_ptr<quivra_x11_test::NamedProcess>> processes_;
};

void skip_without_display(const std::string& why) {
  GTEST_SKIP() << why;
}
void fail_to_start() {
  FAIL() << "the X11 backend did not start";
}

std::unique_ptr<DesktopDriver> make_x11_driver() {
  if (const auto why = quivra_x11_test::gui_skip_reason()) {
    skip_without_display(*why);
    return nullptr;
  }
  auto driver = std::make_unique<X11Driver>();
  if (!driver->ready()) {
    fail_to_start();
    return nullptr;
  }
  return driver;
}

INSTANTIATE_TEST_SUITE_P(X11, DesktopContractTest,
                         ::testing::Values(DesktopBackend{"X11", make_x11_driver}), backend_name);

}  // namespace
}  // namespace quivra_desktop_lib::platform::testing

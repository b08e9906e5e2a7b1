#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/desktop_platform.hpp"

namespace quivra_desktop_lib::platform::testing {

// One value of a clipboard item, by seam type (kPlainTextType, kPngType, markers...).
struct TypedValue {
  std::string type;
  std::string value;
};

// A backend under test plus the outside world around it. Each backend's test file provides one;
// capabilities a backend cannot stage answer false and the cases needing them are skipped.
class DesktopDriver {
 public:
  virtual ~DesktopDriver() = default;
  [[nodiscard]] virtual DesktopPlatform& platform() = 0;
  // Another application puts one item with these values on the clipboard and returns once the
  // backend can see it.
  virtual void other_app_copies(const std::vector<TypedValue>& values) = 0;
  // Stages the application in front (none: nothing in front).
  virtual bool set_front_app(const std::optional<RunningApp>& app) = 0;
  // Stages the running applications.
  virtual bool set_running_apps(const std::vector<RunningApp>& apps) = 0;
};

// A named backend factory: the parameter of the contract suite.
struct DesktopBackend {
  std::string name;
  std::function<std::unique_ptr<DesktopDriver>()> make;
};

// Names the backend in test output instead of dumping the record's bytes.
inline void PrintTo(const DesktopBackend& backend, std::ostream* out) {
  *out << backend.name;
}

inline std::string backend_name(const ::testing::TestParamInfo<DesktopBackend>& info) {
  return info.param.name;
}

// The contract suite (desktop_contract_suite.cpp). A backend runs it with
//   INSTANTIATE_TEST_SUITE_P(X11, DesktopContractTest, ::testing::Values(DesktopBackend{...}),
//                            backend_name);
class DesktopContractTest : public ::testing::TestWithParam<DesktopBackend> {
 protected:
  void SetUp() override { driver_ = GetParam().make(); }
  DesktopPlatform& platform() { return driver_->platform(); }
  DesktopDriver& driver() { return *driver_; }

  std::unique_ptr<DesktopDriver> driver_;
};

}  // namespace quivra_desktop_lib::platform::testing

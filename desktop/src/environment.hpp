#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "loopback_ports.hpp"

namespace quivra_desktop_lib {

// The process environment, read once at start. Nothing else in the library calls getenv: code that
// needs a variable (HOME, QUIVRA_SOCKET, XDG_RUNTIME_DIR, PATH, DISPLAY, ...) asks this record, so
// tests build one by hand instead of changing the process environment.
struct Environment {
  std::map<std::string, std::string, std::less<>> variables;
  LoopbackPorts loopback_ports;
  // The product keeps kTier2RequestTimeout; tests shorten it to see the bound end an exchange.
  std::chrono::milliseconds tier2_request_timeout = kTier2RequestTimeout;

  // Snapshot of the current process environment with the default loopback ports.
  [[nodiscard]] static Environment from_process();
  // An environment holding exactly `vars` (later duplicates replace earlier ones).
  [[nodiscard]] static Environment with(
      std::initializer_list<std::pair<std::string_view, std::string_view>> vars);

  // The variable's value when it is set (possibly empty); none when unset.
  [[nodiscard]] std::optional<std::string_view> get(std::string_view name) const;
};

}  // namespace quivra_desktop_lib

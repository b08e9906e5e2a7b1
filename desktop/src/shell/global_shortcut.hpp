#pragma once

#include <functional>
#include <string>

#include "shell/accelerator.hpp"

namespace quivra_desktop_lib::shell {

enum class ShortcutState { pressed, released };

// One press or release of a registered shortcut. `accelerator` is the text it was registered
// with.
struct ShortcutEvent {
  std::string accelerator;
  Accelerator keys;
  ShortcutState state = ShortcutState::pressed;
};

// Runs on the loop thread.
using ShortcutHandler = std::function<void(const ShortcutEvent&)>;

}  // namespace quivra_desktop_lib::shell

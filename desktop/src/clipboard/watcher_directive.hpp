#pragma once

#include <string>
#include <variant>

#include "quivra_core/secret_string.hpp"

namespace quivra_desktop_lib::clipboard {

// What one copy or focus decision asks the clipboard watcher to do. Move-only: a text to be written
// is wiped when the directive is destroyed.
struct WatcherDirective {
  // Leave the clipboard alone.
  struct None {};
  // Put `text` on the clipboard if it is unchanged; show `summary` as the status sentence.
  struct Write {
    quivra_core::SecretString text;
    std::string summary;
    bool mark_transient = false;
  };
  // Clear the clipboard if it is unchanged; show `summary`.
  struct Clear {
    std::string summary;
  };

  std::variant<None, Write, Clear> action;
};

}  // namespace quivra_desktop_lib::clipboard

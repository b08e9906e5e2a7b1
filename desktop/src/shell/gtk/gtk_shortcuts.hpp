#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/global_shortcut.hpp"

namespace quivra_desktop_lib::shell::gtk {

// Global shortcuts grabbed on the X11 root window through keybinder. Only presses are reported
// (keybinder sees no releases). Loop thread only, after GTK is initialised.
class GtkShortcuts {
 public:
  // Receives each press with its handler; it must not run the handler inline.
  using Deliver = std::function<void(std::shared_ptr<ShortcutHandler>, ShortcutEvent)>;

  explicit GtkShortcuts(Deliver deliver);
  ~GtkShortcuts();  // releases every grab
  GtkShortcuts(const GtkShortcuts&) = delete;
  GtkShortcuts& operator=(const GtkShortcuts&) = delete;

  // Error: a display text naming the combination (unreadable accelerator, registered already,
  // taken by another program, no X11 display).
  [[nodiscard]] std::expected<void, std::string> add(std::string_view accelerator,
                                                     ShortcutHandler handler);

 private:
  struct Binding;
  static void on_key(const char* keystring, void* binding);

  Deliver deliver_;
  std::vector<std::unique_ptr<Binding>> bindings_;
};

}  // namespace quivra_desktop_lib::shell::gtk

/*
 * Registers global key combinations through keybinder on an X11 display and passes each press to
 * the owner's deliver callback. add parses the accelerator and refuses non-X11 displays,
 * combinations already held here, and binds that fail. On success it binds a heap Binding whose
 * address is the callback's user data. on_key turns that pointer back into the binding and hands
 * its shared handler and a pressed event to deliver_. The destructor unbinds every stored
 * keystring.
 */
#include "shell/gtk/gtk_shortcuts.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <keybinder.h>

#include <algorithm>

#include "shell/gtk/keybinder_accelerator.hpp"

namespace quivra_desktop_lib::shell::gtk {

// One per registered shortcut, kept behind a unique_ptr so its address, given to keybinder, stays
// fixed as the vector grows.
struct GtkShortcuts::Binding {
  GtkShortcuts* owner;
  std::string text;
  Accelerator keys;
  std::string keystring;
  std::shared_ptr<ShortcutHandler> handler;
};

namespace {

bool on_x11() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display);
}

}  // namespace

GtkShortcuts::GtkShortcuts(Deliver deliver) : deliver_(std::move(deliver)) {
  if (!on_x11()) return;
  keybinder_init();
  // Cooked matching compares the shifted key ("H") with the bound one ("h") and so never fires a
  // combination that holds Shift; raw key codes and modifiers match what was grabbed.
  keybinder_set_use_cooked_accelerators(FALSE);
}

GtkShortcuts::~GtkShortcuts() {
  for (const auto& binding : bindings_) {
    keybinder_unbind(binding->keystring.c_str(), &GtkShortcuts::on_key);
  }
}

// The keystring argument is unused, because the binding already carries the text, keys and
// handler.
void GtkShortcuts::on_key(const char*, void* data) {
  auto* binding = static_cast<Binding*>(data);
  binding->owner->deliver_(binding->handler,
                           ShortcutEvent{binding->text, binding->keys, ShortcutState::pressed});
}

std::expected<void, std::string> GtkShortcuts::add(std::string_view accelerator,
                                                   ShortcutHandler handler) {
  auto keys = parse_accelerator(accelerator);
  if (!keys) return std::unexpected(keys.error());
  const std::string shown = accelerator_display_text(*keys);
  if (!on_x11() || !keybinder_supported()) {
    return std::unexpected("Global shortcuts need an X11 display; " + shown +
                           " was not registered.");
  }
  // Duplicates are compared by parsed keys, so two spellings of one combination count as the same.
  const bool taken = std::any_of(bindings_.begin(), bindings_.end(),
                                 [&](const auto& binding) { return binding->keys == *keys; });
  if (taken) return std::unexpected("The shortcut " + shown + " is registered already.");

  auto binding = std::make_unique<Binding>(
      Binding{this, std::string(accelerator), *keys, keybinder_accelerator(*keys),
              std::make_shared<ShortcutHandler>(std::move(handler))});
  // On failure the new binding is freed here and is not stored.
  if (!keybinder_bind(binding->keystring.c_str(), &GtkShortcuts::on_key, binding.get())) {
    return std::unexpected(shown + " is taken by another program.");
  }
  bindings_.push_back(std::move(binding));
  return {};
}

}  // namespace quivra_desktop_lib::shell::gtk

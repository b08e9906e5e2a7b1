// The headless shell's status item and global shortcuts, with their drivers.
#include <algorithm>

#include "shell/headless/headless_shell.hpp"

namespace quivra_desktop_lib::shell::headless {

// Checks run in a fixed order: the calling thread, then the spec's validity, then, under the lock,
// a refusal and an existing tray. Nothing is stored when any of them fails.
std::expected<void, std::string> HeadlessShell::create_tray(TraySpec spec) {
  if (!on_loop_thread()) return std::unexpected("The tray is created on the loop thread.");
  if (const auto valid = validate_tray_spec(spec); !valid) return valid;
  std::lock_guard lock(state_mutex_);
  // A refusal set through refuse_tray is checked before the existing-tray check, and its text
  // becomes the error.
  if (tray_refusal_) return std::unexpected(*tray_refusal_);
  if (tray_) return std::unexpected("A tray exists already.");
  tray_ = HeadlessTray{std::move(spec.id), std::move(spec.tooltip), std::move(spec.icon),
                       std::move(spec.menu), spec.menu_on_left_click};
  // Each handler is kept behind a shared_ptr so the posted tasks can copy it under the lock. An
  // empty std::function is stored as null, and the events it would get are dropped.
  tray_menu_handler_ =
      spec.on_menu ? std::make_shared<TrayMenuHandler>(std::move(spec.on_menu)) : nullptr;
  tray_icon_handler_ =
      spec.on_icon ? std::make_shared<TrayIconHandler>(std::move(spec.on_icon)) : nullptr;
  return {};
}

void HeadlessShell::set_tray_tooltip(std::string_view tray_id, std::string_view tooltip) {
  // The views are copied into owned strings because the task runs later on the loop. A missing
  // tray, or one with another id, ignores the change and records no operation.
  post([this, id = std::string(tray_id), text = std::string(tooltip)] {
    std::lock_guard lock(state_mutex_);
    if (!tray_ || tray_->id != id) return;
    tray_->tooltip = text;
    operations_.push_back(id + " set_tray_tooltip " + text);
  });
}

// Passing nullopt lifts the refusal. It affects only later create_tray calls.
void HeadlessShell::refuse_tray(std::optional<std::string> reason) {
  std::lock_guard lock(state_mutex_);
  tray_refusal_ = std::move(reason);
}

std::optional<HeadlessTray> HeadlessShell::tray() const {
  std::lock_guard lock(state_mutex_);
  return tray_;
}

// The handler is copied under state_mutex_ and called after the lock is released, so it can call
// methods that take the lock. The item id is not checked against the menu.
void HeadlessShell::choose_tray_item(std::string_view item_id) {
  post([this, id = std::string(item_id)] {
    std::shared_ptr<TrayMenuHandler> handler;
    {
      std::lock_guard lock(state_mutex_);
      if (!tray_) return;
      handler = tray_menu_handler_;
    }
    if (handler) (*handler)(id);
  });
}

// The tray id is read when the task runs, not when the event is posted.
void HeadlessShell::tray_icon_event(TrayIconEvent event) {
  post([this, event] {
    std::shared_ptr<TrayIconHandler> handler;
    std::string tray_id;
    {
      std::lock_guard lock(state_mutex_);
      if (!tray_) return;
      handler = tray_icon_handler_;
      tray_id = tray_->id;
    }
    if (handler) (*handler)(tray_id, event);
  });
}

// Parsing comes before the thread check, so a malformed accelerator is reported from any thread.
// Refusals and duplicates are compared on the parsed keys, so two spellings of one combination
// collide. The text as written is what gets stored.
std::expected<void, std::string> HeadlessShell::register_shortcut(std::string_view accelerator,
                                                                  ShortcutHandler handler) {
  auto keys = parse_accelerator(accelerator);
  if (!keys) return std::unexpected(keys.error());
  if (!on_loop_thread()) return std::unexpected("Shortcuts are registered on the loop thread.");
  std::lock_guard lock(state_mutex_);
  for (const auto& [refused, reason] : refused_accelerators_) {
    if (refused == *keys) return std::unexpected(reason);
  }
  const bool taken = std::any_of(shortcuts_.begin(), shortcuts_.end(),
                                 [&](const Shortcut& s) { return s.keys == *keys; });
  if (taken) {
    return std::unexpected("The shortcut " + accelerator_display_text(*keys) +
                           " is registered already.");
  }
  shortcuts_.push_back(Shortcut{std::string(accelerator), std::move(*keys),
                                std::make_shared<ShortcutHandler>(std::move(handler))});
  return {};
}

// An accelerator that does not parse is dropped without notice. Repeats are appended, and
// register_shortcut returns the first matching reason.
void HeadlessShell::refuse_accelerator(std::string_view accelerator, std::string reason) {
  auto keys = parse_accelerator(accelerator);
  if (!keys) return;
  std::lock_guard lock(state_mutex_);
  refused_accelerators_.emplace_back(std::move(*keys), std::move(reason));
}

// The texts are returned as written at registration, in registration order.
std::vector<std::string> HeadlessShell::registered_shortcuts() const {
  std::lock_guard lock(state_mutex_);
  std::vector<std::string> texts;
  for (const Shortcut& s : shortcuts_) texts.push_back(s.text);
  return texts;
}

// The lookup happens at once under the lock, and only the call is posted. The event carries the
// registered text, not the caller's spelling. Returns false when the accelerator does not parse or
// is not registered.
bool HeadlessShell::shortcut_event(std::string_view accelerator, ShortcutState state) {
  const auto keys = parse_accelerator(accelerator);
  if (!keys) return false;
  std::shared_ptr<ShortcutHandler> handler;
  ShortcutEvent event;
  {
    std::lock_guard lock(state_mutex_);
    const auto it = std::find_if(shortcuts_.begin(), shortcuts_.end(),
                                 [&](const Shortcut& s) { return s.keys == *keys; });
    if (it == shortcuts_.end()) return false;
    handler = it->handler;
    event = ShortcutEvent{it->text, it->keys, state};
  }
  post([handler, event = std::move(event)] {
    if (*handler) (*handler)(event);
  });
  return true;
}

// The release is only sent when the press found the shortcut. Both tasks are posted in order, so
// the handler sees pressed before released.
bool HeadlessShell::press_shortcut(std::string_view accelerator) {
  return shortcut_event(accelerator, ShortcutState::pressed) &&
         shortcut_event(accelerator, ShortcutState::released);
}

}  // namespace quivra_desktop_lib::shell::headless

/*
 * Simulates the clipboard, workspace and notifications in memory, every member guarded by mutex_.
 * The item is a list of typed secret values with a change count; the DesktopPlatform calls read it
 * and write it conditionally, while copy_text, copy_image, copy_item and clear_by_other_app stand
 * for other programs changing it, setting owner_ from set_copying_window and calling the listener.
 * The setters, notifications and value_of let a caller stage state and inspect results.
 */
#include "platform/simulated/simulated_desktop.hpp"

#include "platform/simulated/applescript.hpp"
#include "support/utf8.hpp"

namespace quivra_desktop_lib::platform::simulated {

DisplayTexts SimulatedDesktop::macos_display_texts() {
  return DisplayTexts{
      .os = "macos",
      .scrub_shortcut = "\u2318\u21E7V",
      .rehydrate_shortcut = "\u2318\u21E7R",
      .history_shortcut = "\u2318\u21E7H",
      .paste_key = "\u2318V",
      .screenshot_hint = "use macOS Vision OCR app for pixel masking",
  };
}

SimulatedDesktop::SimulatedDesktop() : SimulatedDesktop(macos_display_texts()) {}

SimulatedDesktop::SimulatedDesktop(DisplayTexts texts) : texts_(std::move(texts)) {}

std::int64_t SimulatedDesktop::change_count() {
  std::lock_guard lock(mutex_);
  return count_;
}

std::optional<std::uint64_t> SimulatedDesktop::clipboard_owner() {
  std::lock_guard lock(mutex_);
  return owner_;
}

// The deadline is ignored: the simulated owner always answers at once, so reads here never time
// out.
std::expected<std::vector<std::string>, OwnerTimedOut> SimulatedDesktop::types_until(
    std::optional<ReadDeadline> /*deadline*/) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> types;
  types.reserve(item_.size());
  for (const auto& [type, value] : item_) types.push_back(type);
  return types;
}

PlainText SimulatedDesktop::plain_text_until(std::size_t max_bytes,
                                             std::optional<ReadDeadline> /*deadline*/) {
  std::lock_guard lock(mutex_);
  for (const auto& [type, value] : item_) {
    if (type != kPlainTextType) continue;
    // The limit is compared with the stored UTF-8 byte length before anything is copied; with no
    // plain-text entry the default PlainText reports absent.
    if (value.size() > max_bytes) return PlainText{PlainText::Kind::too_large, {}};
    return PlainText{PlainText::Kind::text, value.clone()};
  }
  return PlainText{};
}

std::expected<std::int64_t, ClipboardRefusal> SimulatedDesktop::replace_if_unchanged(
    const ClipboardWrite& item, std::optional<std::int64_t> expected) {
  Item values;
  values.reserve(item.markers.size() + 1);
  values.emplace_back(std::string(kPlainTextType), support::to_valid_utf8_secret(item.text));
  for (const auto marker : item.markers) {
    values.emplace_back(std::string(marker), quivra_core::SecretString());
  }
  std::lock_guard lock(mutex_);
  // Check and swap happen under one lock, so they are one step: with count 5, expecting 5 writes
  // and returns 6, and a second write still expecting 5 is refused and leaves the item as it is.
  if (expected && *expected != count_) {
    return std::unexpected(ClipboardRefusal{ClipboardRefusal::Kind::changed, {}});
  }
  // Unlike replace_item, owner_ is left alone and the listener is not called, as the contract
  // excludes our own writes from notification.
  item_ = std::move(values);
  return ++count_;
}

std::expected<std::int64_t, ClipboardRefusal> SimulatedDesktop::clear_if_unchanged(
    std::optional<std::int64_t> expected) {
  std::lock_guard lock(mutex_);
  if (expected && *expected != count_) {
    return std::unexpected(ClipboardRefusal{ClipboardRefusal::Kind::changed, {}});
  }
  item_.clear();
  return ++count_;
}

std::optional<RunningApp> SimulatedDesktop::front_app() {
  std::lock_guard lock(mutex_);
  return front_;
}

std::vector<RunningApp> SimulatedDesktop::running_apps() {
  std::lock_guard lock(mutex_);
  return running_;
}

bool SimulatedDesktop::secure_input_active() {
  std::lock_guard lock(mutex_);
  return secure_input_;
}

std::optional<std::string> SimulatedDesktop::clipboard_fault() {
  std::lock_guard lock(mutex_);
  return clipboard_fault_;
}

void SimulatedDesktop::post_notification(std::string_view title, std::string_view subtitle,
                                         std::string_view body) {
  std::string line = simulated::notification_script(title, subtitle, body);
  std::lock_guard lock(mutex_);
  notifications_.push_back(std::move(line));
}

// Each call stands for an outside program copying: values are made valid UTF-8 and handed to
// replace_item, which notifies the listener.
std::int64_t SimulatedDesktop::copy_item(const std::vector<TypedValue>& values) {
  Item item;
  item.reserve(values.size());
  for (const auto& [type, value] : values) {
    item.emplace_back(type, support::to_valid_utf8_secret(value));
  }
  return replace_item(std::move(item));
}

std::int64_t SimulatedDesktop::copy_text(std::string_view text) {
  return copy_item({{std::string(kPlainTextType), std::string(text)}});
}

std::int64_t SimulatedDesktop::copy_image(std::string_view image_type) {
  // The fake image value carries no plain-text type, so plain_text reports absent for it.
  return copy_item({{std::string(image_type), "\x89PNG"}});
}

// An empty item still counts as an outside change: the count moves, owner_ is set and the listener
// runs.
std::int64_t SimulatedDesktop::clear_by_other_app() {
  return replace_item({});
}

std::int64_t SimulatedDesktop::replace_item(Item item) {
  std::int64_t count = 0;
  std::function<void()> listener;
  {
    std::lock_guard lock(mutex_);
    item_.swap(item);
    // owner_ takes whatever set_copying_window last gave, none included, as the identity of this
    // change's client.
    owner_ = copying_window_;
    count = ++count_;
    // Copied under the lock, so a concurrent set_change_listener cannot replace it during the
    // call.
    listener = listener_;
  }
  // Outside the lock: the listener's owner reads the clipboard in answer.
  if (listener) listener();
  return count;
}

void SimulatedDesktop::set_change_listener(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void SimulatedDesktop::set_copying_window(std::optional<std::uint64_t> window) {
  std::lock_guard lock(mutex_);
  copying_window_ = window;
}

void SimulatedDesktop::set_front_app(std::optional<RunningApp> app) {
  std::lock_guard lock(mutex_);
  front_ = std::move(app);
}

void SimulatedDesktop::set_running_apps(std::vector<RunningApp> apps) {
  std::lock_guard lock(mutex_);
  running_ = std::move(apps);
}

void SimulatedDesktop::set_clipboard_fault(std::optional<std::string> fault) {
  std::lock_guard lock(mutex_);
  clipboard_fault_ = std::move(fault);
}

void SimulatedDesktop::set_secure_input(bool active) {
  std::lock_guard lock(mutex_);
  secure_input_ = active;
}

std::vector<std::string> SimulatedDesktop::notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

std::optional<std::string> SimulatedDesktop::value_of(std::string_view type) const {
  std::lock_guard lock(mutex_);
  for (const auto& [t, value] : item_) {
    // The first entry of that type wins; a marker gives an empty string, which differs from
    // nullopt for an absent type.
    if (t == type) return std::string(value.view());
  }
  return std::nullopt;
}

}  // namespace quivra_desktop_lib::platform::simulated

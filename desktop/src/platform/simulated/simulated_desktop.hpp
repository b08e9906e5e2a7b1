#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/desktop_platform.hpp"
#include "quivra_core/secret_string.hpp"

namespace quivra_desktop_lib::platform::simulated {

// A complete in-memory desktop with the macOS semantics of the design: one clipboard item of typed
// values with a change count, a workspace of running applications, Secure Input, and a log of the
// notifications it would have shown (as the osascript line that shows them). Tests drive the other
// applications through the driver methods. Thread-safe; no call blocks beyond its own mutex.
class SimulatedDesktop final : public DesktopPlatform {
 public:
  // The backend's failure text of a refused write.
  static constexpr std::string_view kWriteFailedMessage = "macOS NSPasteboard writeObjects failed.";

  struct TypedValue {
    std::string type;
    std::string value;
  };

  // The macOS display texts.
  [[nodiscard]] static DisplayTexts macos_display_texts();

  SimulatedDesktop();
  explicit SimulatedDesktop(DisplayTexts texts);

  // Called for the driver's changes below, never for writes through the interface.
  void set_change_listener(std::function<void()> listener) override;
  [[nodiscard]] std::int64_t change_count() override;
  // The window the driver's change was made from, as `set_copying_window` last named it.
  [[nodiscard]] std::optional<std::uint64_t> clipboard_owner() override;
  [[nodiscard]] std::expected<std::int64_t, ClipboardRefusal> replace_if_unchanged(
      const ClipboardWrite& item, std::optional<std::int64_t> expected) override;
  [[nodiscard]] std::expected<std::int64_t, ClipboardRefusal> clear_if_unchanged(
      std::optional<std::int64_t> expected) override;
  [[nodiscard]] std::optional<RunningApp> front_app() override;
  [[nodiscard]] std::vector<RunningApp> running_apps() override;
  [[nodiscard]] bool secure_input_active() override;
  // As `set_clipboard_fault` last set it.
  [[nodiscard]] std::optional<std::string> clipboard_fault() override;
  void post_notification(std::string_view title, std::string_view subtitle,
                         std::string_view body) override;
  [[nodiscard]] const DisplayTexts& display_texts() const override { return texts_; }

  // Drivers. Another application replaces the clipboard item (each call moves the count once and
  // returns the new count); values are stored as valid UTF-8.
  std::int64_t copy_item(const std::vector<TypedValue>& values);
  std::int64_t copy_text(std::string_view text);
  std::int64_t copy_image(std::string_view image_type = kPngType);
  std::int64_t clear_by_other_app();
  // The window the driver's later changes are made from; none, the default, stands for a backend
  // that cannot tell one client from another.
  void set_copying_window(std::optional<std::uint64_t> window);
  void set_front_app(std::optional<RunningApp> app);
  void set_running_apps(std::vector<RunningApp> apps);
  void set_secure_input(bool active);
  // The backend's hold on the clipboard is lost (`fault` says why) or, with none, back.
  void set_clipboard_fault(std::optional<std::string> fault);
  // The notifications posted so far, each as its one-line script.
  [[nodiscard]] std::vector<std::string> notifications() const;
  // A copy of the current item's value of `type`; none when the item has no such type.
  [[nodiscard]] std::optional<std::string> value_of(std::string_view type) const;

 private:
  using Item = std::vector<std::pair<std::string, quivra_core::SecretString>>;

  // Every other application answers at once, so a deadline never comes into play.
  [[nodiscard]] std::expected<std::vector<std::string>, OwnerTimedOut> types_until(
      std::optional<ReadDeadline> deadline) override;
  [[nodiscard]] PlainText plain_text_until(std::size_t max_bytes,
                                           std::optional<ReadDeadline> deadline) override;

  std::int64_t replace_item(Item item);

  const DisplayTexts texts_;
  mutable std::mutex mutex_;
  std::int64_t count_ = 0;
  Item item_;
  std::optional<std::uint64_t> copying_window_;
  std::optional<std::uint64_t> owner_;
  std::optional<RunningApp> front_;
  std::vector<RunningApp> running_;
  bool secure_input_ = false;
  std::optional<std::string> clipboard_fault_;
  std::vector<std::string> notifications_;
  std::function<void()> listener_;
};

}  // namespace quivra_desktop_lib::platform::simulated

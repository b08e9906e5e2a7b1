#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/desktop_platform.hpp"
#include "platform/x11/notification_sender.hpp"
#include "platform/x11/x11_session.hpp"

namespace quivra_desktop_lib::platform::x11 {

// The desktop on Linux under X11: the CLIPBOARD selection through an X11Session, the active window
// for the application in front, /proc for the running applications, notify-send for
// notifications. No X11 equivalent of secure keyboard entry exists, so it is never on.
class X11DesktopPlatform final : public DesktopPlatform {
 public:
  // The failure text when the server did not give us the selection.
  static constexpr std::string_view kOwnershipFailedMessage =
      "X11 clipboard: could not take ownership of CLIPBOARD.";

  // The Linux display texts.
  [[nodiscard]] static DisplayTexts linux_display_texts();

  // `notification_program`: the program started for each notification; empty drops them.
  X11DesktopPlatform(std::unique_ptr<X11Session> session, std::string notification_program);

  void set_change_listener(std::function<void()> listener) override;
  [[nodiscard]] std::int64_t change_count() override;
  [[nodiscard]] std::optional<std::uint64_t> clipboard_owner() override;
  [[nodiscard]] std::expected<std::int64_t, ClipboardRefusal> replace_if_unchanged(
      const ClipboardWrite& item, std::optional<std::int64_t> expected) override;
  [[nodiscard]] std::expected<std::int64_t, ClipboardRefusal> clear_if_unchanged(
      std::optional<std::int64_t> expected) override;
  [[nodiscard]] std::optional<RunningApp> front_app() override;
  // The window named when the copy came, not the one the focus step keeps while focus moves.
  [[nodiscard]] std::optional<RunningApp> copy_app() override;
  [[nodiscard]] std::vector<RunningApp> running_apps() override;
  [[nodiscard]] bool secure_input_active() override { return false; }
  [[nodiscard]] std::optional<std::string> clipboard_fault() override;
  void post_notification(std::string_view title, std::string_view subtitle,
                         std::string_view body) override;
  [[nodiscard]] const DisplayTexts& display_texts() const override { return texts_; }
  void shut_down() override { session_->stop(); }

 private:
  [[nodiscard]] std::expected<std::vector<std::string>, OwnerTimedOut> types_until(
      std::optional<ReadDeadline> deadline) override;
  [[nodiscard]] PlainText plain_text_until(std::size_t max_bytes,
                                           std::optional<ReadDeadline> deadline) override;
  [[nodiscard]] std::expected<std::int64_t, ClipboardRefusal> own(
      std::optional<std::int64_t> expected, ClipboardItem item);
  [[nodiscard]] std::optional<RunningApp> app_of(const std::optional<ActiveWindow>& window) const;

  const DisplayTexts texts_;
  const pid_t own_pid_;
  const uid_t own_uid_;
  std::unique_ptr<X11Session> session_;
  NotificationSender notifications_;
};

}  // namespace quivra_desktop_lib::platform::x11

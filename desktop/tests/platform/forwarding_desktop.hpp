#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/desktop_platform.hpp"

namespace quivra_desktop_lib::platform::testing {

// Wraps a backend to inject faults: hooks run just before the wrapped call (another application
// changes the clipboard mid-read or before a write; the types hook is shown the read's deadline,
// and may move a simulated clock as an owner holding the read would), a slow owner lets the item's
// types or text
// time out, an owner that refuses its text lists it but hands none over, a failing write
// empties the clipboard and reports `write_failure` as the backend would, and the next
// `failing_writes` writes and clears fail as a backend that could not take the clipboard reports
// it (on X11: the server kept another owner), leaving the clipboard as it was.
class ForwardingDesktop final : public DesktopPlatform {
 public:
  explicit ForwardingDesktop(DesktopPlatform& inner) : inner_(inner) {}

  // What the clipboard's owner keeps back while it has not answered.
  enum class SlowOwner { answers, types_late, text_late };

  std::function<void(std::optional<ReadDeadline>)> before_types;
  std::function<void()> before_plain_text;
  std::function<void()> before_write;
  std::function<void()> before_front_app;
  // Told whether a listener is set (false: an empty one), and of the shut-down.
  std::function<void(bool)> on_listener;
  std::function<void()> on_shut_down;
  std::optional<std::string> write_failure;
  int failing_writes = 0;
  std::string failing_write_message = "the display server kept another owner";
  SlowOwner slow_owner = SlowOwner::answers;
  bool refuses_text = false;

  void set_change_listener(std::function<void()> listener) override {
    if (on_listener) on_listener(static_cast<bool>(listener));
    inner_.set_change_listener(std::move(listener));
  }
  std::int64_t change_count() override { return inner_.change_count(); }
  std::optional<std::uint64_t> clipboard_owner() override { return inner_.clipboard_owner(); }
  std::expected<std::int64_t, ClipboardRefusal> replace_if_unchanged(
      const ClipboardWrite& item, std::optional<std::int64_t> expected) override {
    if (before_write) before_write();
    if (auto refused = failing(expected)) return std::unexpected(std::move(*refused));
    if (write_failure) {
      if (expected && *expected != inner_.change_count()) {
        return std::unexpected(ClipboardRefusal{ClipboardRefusal::Kind::changed, {}});
      }
      (void)inner_.clear_if_unchanged(std::nullopt);
      return std::unexpected(ClipboardRefusal{ClipboardRefusal::Kind::failed, *write_failure});
    }
    return inner_.replace_if_unchanged(item, expected);
  }
  std::expected<std::int64_t, ClipboardRefusal> clear_if_unchanged(
      std::optional<std::int64_t> expected) override {
    if (before_write) before_write();
    if (auto refused = failing(expected)) return std::unexpected(std::move(*refused));
    return inner_.clear_if_unchanged(expected);
  }
  std::optional<RunningApp> front_app() override {
    if (before_front_app) before_front_app();
    return inner_.front_app();
  }
  std::optional<RunningApp> copy_app() override {
    if (before_front_app) before_front_app();
    return inner_.copy_app();
  }
  std::vector<RunningApp> running_apps() override { return inner_.running_apps(); }
  bool secure_input_active() override { return inner_.secure_input_active(); }
  std::optional<std::string> clipboard_fault() override { return inner_.clipboard_fault(); }
  void post_notification(std::string_view title, std::string_view subtitle,
                         std::string_view body) override {
    inner_.post_notification(title, subtitle, body);
  }
  const DisplayTexts& display_texts() const override { return inner_.display_texts(); }
  void shut_down() override {
    if (on_shut_down) on_shut_down();
    inner_.shut_down();
  }

 private:
  // A newer item is still told apart from a failure, and takes none of the failures.
  std::optional<ClipboardRefusal> failing(std::optional<std::int64_t> expected) {
    if (failing_writes <= 0) return std::nullopt;
    if (expected && *expected != inner_.change_count()) {
      return ClipboardRefusal{ClipboardRefusal::Kind::changed, {}};
    }
    --failing_writes;
    return ClipboardRefusal{ClipboardRefusal::Kind::failed, failing_write_message};
  }

  std::expected<std::vector<std::string>, OwnerTimedOut> types_until(
      std::optional<ReadDeadline> deadline) override {
    if (before_types) before_types(deadline);
    if (slow_owner == SlowOwner::types_late) return std::unexpected(OwnerTimedOut{});
    return inner_.item_types(deadline);
  }
  PlainText plain_text_until(std::size_t max_bytes, std::optional<ReadDeadline> deadline) override {
    if (before_plain_text) before_plain_text();
    if (slow_owner != SlowOwner::answers) return PlainText{PlainText::Kind::timed_out, {}};
    if (refuses_text) return PlainText{};
    return inner_.plain_text(max_bytes, deadline);
  }

  DesktopPlatform& inner_;
};

}  // namespace quivra_desktop_lib::platform::testing

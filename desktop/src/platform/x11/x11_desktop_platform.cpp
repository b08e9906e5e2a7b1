/*
 * Adapts an X11Session to the DesktopPlatform interface. Clipboard reads, conditional writes, the
 * change count, the owner and the fault are passed to the session, and its results are turned into
 * the platform's types. Applications are named from the windows the session records: our own
 * process by its bundle identifier, other processes by window class or process name. The running
 * applications are the processes of our own user, and notifications go to a NotificationSender.
 */
#include "platform/x11/x11_desktop_platform.hpp"

#include <unistd.h>

#include <algorithm>

#include "app_identity.hpp"
#include "platform/x11/item_types.hpp"
#include "platform/x11/process_list.hpp"

namespace quivra_desktop_lib::platform::x11 {

namespace {

// The password hint is one short word; longer values are not a hint.
constexpr std::size_t kMaxHintBytes = 64;

}  // namespace

DisplayTexts X11DesktopPlatform::linux_display_texts() {
  return {"linux", "Ctrl+Shift+V", "Ctrl+Shift+R", "Ctrl+Shift+H", "Ctrl+V", std::nullopt};
}

// The pid and uid are read once here. `app_of` compares window pids with `own_pid_` to recognise
// our own windows, and `running_apps` lists only the processes of `own_uid_`.
X11DesktopPlatform::X11DesktopPlatform(std::unique_ptr<X11Session> session,
                                       std::string notification_program)
    : texts_(linux_display_texts()),
      own_pid_(getpid()),
      own_uid_(getuid()),
      session_(std::move(session)),
      notifications_(std::move(notification_program)) {}

void X11DesktopPlatform::set_change_listener(std::function<void()> listener) {
  session_->set_change_listener(std::move(listener));
}

std::int64_t X11DesktopPlatform::change_count() {
  return session_->change_count();
}

std::optional<std::uint64_t> X11DesktopPlatform::clipboard_owner() {
  return session_->clipboard_owner();
}

std::optional<std::string> X11DesktopPlatform::clipboard_fault() {
  return session_->fault();
}

std::expected<std::vector<std::string>, OwnerTimedOut> X11DesktopPlatform::types_until(
    std::optional<ReadDeadline> deadline) {
  // A timeout while listing the targets, or while reading the hint, becomes the error. Both reads
  // share the caller's deadline, so the pair together takes no longer than it.
  const auto targets = session_->target_names(deadline);
  if (!targets) return std::unexpected(targets.error());
  const std::vector<std::string>& names = targets->names;
  std::optional<std::string> hint;
  if (std::find(names.begin(), names.end(), kPasswordHintTarget) != names.end()) {
    // The hint is read only when its target is listed, and is capped at kMaxHintBytes. A missing
    // or larger value leaves `hint` empty, and `seam_types` then sees the names without a hint.
    auto value = session_->small_value(std::string(kPasswordHintTarget), kMaxHintBytes, deadline);
    if (!value) return std::unexpected(value.error());
    hint = std::move(*value);
  }
  std::vector<std::string> types = seam_types(names, hint);
  // The session sets `unlisted` when the owner refused, sent a list that was too large or not
  // usable, or sent one that was cut. The marker type tells callers that the item may hold types
  // not named here.
  if (targets->unlisted) types.emplace_back(kUnlistedTypesType);
  return types;
}

PlainText X11DesktopPlatform::plain_text_until(std::size_t max_bytes,
                                               std::optional<ReadDeadline> deadline) {
  TextRead read = session_->text(max_bytes, deadline);
  PlainText plain;
  // Each TextStatus maps to the PlainText kind of the same name. Only `text` carries bytes, and
  // these are moved, not copied.
  switch (read.status) {
    case TextStatus::absent:
      plain.kind = PlainText::Kind::absent;
      break;
    case TextStatus::too_large:
      plain.kind = PlainText::Kind::too_large;
      break;
    case TextStatus::timed_out:
      plain.kind = PlainText::Kind::timed_out;
      break;
    case TextStatus::text:
      plain.kind = PlainText::Kind::text;
      plain.text = std::move(read.text);
      break;
  }
  return plain;
}

std::expected<std::int64_t, ClipboardRefusal> X11DesktopPlatform::own(
    std::optional<std::int64_t> expected, ClipboardItem item) {
  // The session succeeds only when the count still equals `expected` and the server names our
  // window as owner. On success it returns the new count.
  auto owned = session_->own_if_unchanged(expected, std::move(item));
  if (owned) return *owned;
  // `changed` means another copy came first, and carries no message. Every other refusal is
  // reported as a failure with kOwnershipFailedMessage.
  if (owned.error() == OwnRefusal::changed) {
    return std::unexpected(ClipboardRefusal{ClipboardRefusal::Kind::changed, {}});
  }
  return std::unexpected(
      ClipboardRefusal{ClipboardRefusal::Kind::failed, std::string(kOwnershipFailedMessage)});
}

std::expected<std::int64_t, ClipboardRefusal> X11DesktopPlatform::replace_if_unchanged(
    const ClipboardWrite& item, std::optional<std::int64_t> expected) {
  return own(expected, item_for(item));
}

std::expected<std::int64_t, ClipboardRefusal> X11DesktopPlatform::clear_if_unchanged(
    std::optional<std::int64_t> expected) {
  // An empty item of ours rather than no owner: a clipboard manager that restores the last item
  // when the owner goes away finds nothing to bring back.
  return own(expected, ClipboardItem{});
}

std::optional<RunningApp> X11DesktopPlatform::front_app() {
  return app_of(session_->active_window());
}

std::optional<RunningApp> X11DesktopPlatform::copy_app() {
  return app_of(session_->change_window());
}

std::optional<RunningApp> X11DesktopPlatform::app_of(
    const std::optional<ActiveWindow>& window) const {
  // Checks run in this order: our own pid first, so our windows get our identity whatever class
  // they carry; then the window class; then the name of the window's process; otherwise none.
  if (!window) return std::nullopt;
  if (window->pid == own_pid_) {
    return RunningApp{std::string(kOwnBundleIdentifier), std::string("Quivra")};
  }
  // The class serves as both identifier and name.
  if (!window->window_class.empty()) return RunningApp{window->window_class, window->window_class};
  if (window->pid) {
    if (auto name = process_name(*window->pid)) return RunningApp{*name, *name};
  }
  return std::nullopt;
}

std::vector<RunningApp> X11DesktopPlatform::running_apps() {
  std::vector<RunningApp> apps;
  for (ProcessEntry& process : user_processes(own_uid_)) {
    // Processes carry no bundle identifier, only their name.
    apps.push_back(RunningApp{std::nullopt, std::move(process.name)});
  }
  return apps;
}

void X11DesktopPlatform::post_notification(std::string_view title, std::string_view subtitle,
                                           std::string_view body) {
  notifications_.post(title, subtitle, body);
}

}  // namespace quivra_desktop_lib::platform::x11

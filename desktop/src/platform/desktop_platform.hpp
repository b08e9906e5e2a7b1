#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frontmost_app.hpp"
#include "platform/pasteboard_types.hpp"
#include "quivra_core/secret_string.hpp"

namespace quivra_desktop_lib::platform {

// Texts that name the platform. They come from the backend so the Linux build says "linux" and
// "Ctrl+Shift+V" where the design's macOS texts say "macos" and "⌘⇧V".
struct DisplayTexts {
  std::string os;                  // "macos", "linux"; the front end treats any other as non-Mac
  std::string scrub_shortcut;      // shown for the scrub shortcut
  std::string rehydrate_shortcut;  // shown for the rehydrate shortcut
  std::string history_shortcut;    // shown for the quick-paste shortcut
  std::string paste_key;           // "⌘V", "Ctrl+V"
  // Advice after an unredacted screenshot was cleared, written in parentheses after the summary;
  // none when the platform has nothing to suggest.
  std::optional<std::string> screenshot_hint;
};

// An application as the workspace reports it. Either part may be unknown.
struct RunningApp {
  std::optional<std::string> bundle_id;
  std::optional<std::string> name;

  friend bool operator==(const RunningApp&, const RunningApp&) = default;
};

// The clipboard's owner did not hand over what was asked in time. The request stays in flight, so
// asking again about the same change may find the answer.
struct OwnerTimedOut {
  friend bool operator==(OwnerTimedOut, OwnerTimedOut) = default;
};

// What `plain_text` found.
struct PlainText {
  enum class Kind { absent, too_large, text, timed_out };
  Kind kind = Kind::absent;
  quivra_core::SecretString text;  // only for Kind::text; valid UTF-8
};

// When one read of the clipboard must be over: every call of the read waits for the clipboard's
// owner until then at most, so the calls together wait no longer than the read may.
using ReadDeadline = std::chrono::steady_clock::time_point;

// Why a conditional write or clear did not happen. `changed`: the clipboard's count was not the
// expected one, nothing was touched. `failed`: the backend could not complete; `message` is the
// backend's own text (no user text) and the clipboard may have been emptied.
struct ClipboardRefusal {
  enum class Kind { changed, failed };
  Kind kind = Kind::changed;
  std::string message;
};

// One item to put on the clipboard: the text under kPlainTextType and each marker type with an
// empty value.
struct ClipboardWrite {
  std::string_view text;
  std::span<const std::string_view> markers;
};

// The operating system's clipboard, workspace, secure input and notifications (the clipboard is
// one item of typed values with a change count, as on macOS).
//
// Contract for every backend:
// - Every call may be made from any thread, returns without waiting for the UI loop, and takes no
//   application lock. Calls are short (at most a bounded wait on the display server and the
//   clipboard's owner; an owner that answers later is not an empty clipboard).
// - The change count moves on every change of the clipboard by anyone. A write or clear of ours
//   moves it exactly once and returns the new value; that value stays current until another
//   client changes the clipboard.
// - No call throws. Text handed out is valid UTF-8 (backends replace invalid sequences).
class DesktopPlatform {
 public:
  virtual ~DesktopPlatform() = default;

  // The clipboard's current change count.
  [[nodiscard]] virtual std::int64_t change_count() = 0;
  // An opaque identity of the client behind the latest change another client made (on X11 its
  // window): the same for every change that client makes, different for another client. None when
  // the backend cannot tell, or when that change left the clipboard without an owner. Tells a
  // program that keeps changing the clipboard from a person copying elsewhere.
  [[nodiscard]] virtual std::optional<std::uint64_t> clipboard_owner() = 0;
  // Registers `listener`, called each time another client changes the clipboard (never for our
  // own writes and clears), so a copy is handled without waiting for a poll. It runs on whatever
  // thread the backend notices the change on: it must return at once and must not call back into
  // the platform. Replaces any earlier listener; an empty one stops the calls.
  virtual void set_change_listener(std::function<void()> listener) = 0;
  // The types of the current item, in the backend's order; empty when the clipboard is empty.
  // Forms of text that plain_text does not read are named kHtmlType, kRtfType or a lower-case
  // MIME text type; a list of files kFileUrlType; kUnlistedTypesType is among them when the owner
  // did not list all its types. Waits for the owner until `deadline` at most (none: the backend's
  // own bound for one call). Error: its owner did not list them in time.
  [[nodiscard]] std::expected<std::vector<std::string>, OwnerTimedOut> item_types(
      std::optional<ReadDeadline> deadline = std::nullopt) {
    return types_until(deadline);
  }
  // The item's plain text, from any plain-text form the backend reads: absent when there is none,
  // too_large when it has more than `max_bytes` UTF-8 bytes (measured before anything is copied
  // into the process), timed_out when its owner did not hand it over in time (waiting until
  // `deadline` at most, as item_types does), else the text.
  [[nodiscard]] PlainText plain_text(std::size_t max_bytes,
                                     std::optional<ReadDeadline> deadline = std::nullopt) {
    return plain_text_until(max_bytes, deadline);
  }
  // Replaces the clipboard with one item, only if `expected` is none or equals the change count
  // (checked and written as one step). Returns the new count, or a refusal.
  [[nodiscard]] virtual std::expected<std::int64_t, ClipboardRefusal> replace_if_unchanged(
      const ClipboardWrite& item, std::optional<std::int64_t> expected) = 0;
  // Empties the clipboard under the same condition. Returns the new count, or a refusal.
  [[nodiscard]] virtual std::expected<std::int64_t, ClipboardRefusal> clear_if_unchanged(
      std::optional<std::int64_t> expected) = 0;

  // The application in front; none when there is none (the desktop itself).
  [[nodiscard]] virtual std::optional<RunningApp> front_app() = 0;
  // The application in front when the latest change another client made came, which the copy is
  // taken to come from; none when there was none. By default the one in front now.
  [[nodiscard]] virtual std::optional<RunningApp> copy_app() { return front_app(); }
  // The running applications in the workspace's order.
  [[nodiscard]] virtual std::vector<RunningApp> running_apps() = 0;
  // Whether any application holds secure keyboard entry.
  [[nodiscard]] virtual bool secure_input_active() = 0;
  // Why the backend can no longer follow or write the clipboard (its own short text, no user
  // text); none while it can. A backend that loses its hold on the clipboard (another program
  // ended it) takes it back by itself where it can, so this is set only while that fails.
  [[nodiscard]] virtual std::optional<std::string> clipboard_fault() = 0;

  // Shows a native notification titled "Quivra · `title`"; fire-and-forget: returns at once and
  // ignores every failure. Backends cap and clean the parts for their own channel.
  virtual void post_notification(std::string_view title, std::string_view subtitle,
                                 std::string_view body) = 0;

  // The platform's display texts; the same reference for the backend's whole life.
  [[nodiscard]] virtual const DisplayTexts& display_texts() const = 0;

  // For the exit, once nothing reads or writes the clipboard any more: ends the backend's own
  // threads and connections while the process still runs whole, as libraries tear down their
  // state during exit. Afterwards reads time out and writes and clears fail at once, and the
  // listener is not called. Harmless when repeated.
  virtual void shut_down() {}

 private:
  // What item_types and plain_text answer.
  [[nodiscard]] virtual std::expected<std::vector<std::string>, OwnerTimedOut> types_until(
      std::optional<ReadDeadline> deadline) = 0;
  [[nodiscard]] virtual PlainText plain_text_until(std::size_t max_bytes,
                                                   std::optional<ReadDeadline> deadline) = 0;
};

}  // namespace quivra_desktop_lib::platform

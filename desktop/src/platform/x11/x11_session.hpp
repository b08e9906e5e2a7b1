#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_platform.hpp"
#include "platform/x11/clipboard_item.hpp"
#include "platform/x11/event_counts.hpp"
#include "quivra_core/secret_string.hpp"

namespace quivra_desktop_lib::platform::x11 {

struct SessionOptions {
  // How long one call waits for another client: for each reply it owes (an INCR chunk restarts
  // the wait), and in all, from the call's start to its end, whatever the owner does. A call
  // that runs out leaves its request in flight for the next call.
  std::chrono::milliseconds reply_timeout{500};
  std::chrono::milliseconds request_timeout{2000};
  // Targets read from one owner's TARGETS list; the rest of a longer list is ignored, and a text
  // read then asks for the usual text forms directly.
  std::size_t max_targets = 1024;
  // A window manager moving the focus names no window for a moment on the way; only a None that
  // lasts this long puts nothing in front, the window left staying there meanwhile.
  std::chrono::milliseconds focus_gap{200};
};

// The target names of an item. `unlisted`: its owner did not list them all (it refused TARGETS,
// answered it in a shape we do not read, or listed more than `max_targets`), so forms of text may
// be missing from `names`.
struct TargetList {
  std::vector<std::string> names;
  bool unlisted = false;

  friend bool operator==(const TargetList&, const TargetList&) = default;
};

enum class TextStatus { absent, too_large, text, timed_out };

struct TextRead {
  TextStatus status = TextStatus::absent;
  quivra_core::SecretString text;
};

enum class OwnRefusal { changed, failed };

// What the active window tells about its application.
struct ActiveWindow {
  // The class part of WM_CLASS, empty when the window has none.
  std::string window_class;
  std::optional<pid_t> pid;
};

// The X11 side of the desktop: one Xlib connection driven by a thread of its own, which makes every
// Xlib call. Callers on any thread wait only for that thread, which never waits for anything of
// theirs. It follows the CLIPBOARD selection: a change count that moves once for every new owner
// (and when an owner goes away), reads of another client's item with bounded size and time (an
// owner that answers late is read by a later call, not taken for an empty clipboard), and items
// of its own that it serves until another client takes the selection.
class X11Session {
 public:
  // Opens `display_name`; fails with a message naming the display when it cannot be opened or
  // has no XFIXES.
  [[nodiscard]] static std::expected<std::unique_ptr<X11Session>, std::string> open(
      const std::string& display_name, SessionOptions options = {});
  ~X11Session();
  X11Session(const X11Session&) = delete;
  X11Session& operator=(const X11Session&) = delete;

  // `listener` runs on the session's thread for every owner change made by another client, as
  // soon as the server reports it and the window then active is read; it must return at once and
  // not call the session. Replaces any earlier listener.
  void set_change_listener(std::function<void()> listener);
  // The change count as of the last owner change the session has taken in. Answered without
  // asking the server: a change it has announced a moment ago may not be counted yet, as the
  // listener tells.
  [[nodiscard]] std::int64_t change_count();
  // The window that took CLIPBOARD in the last owner change another client made; none when that
  // change left no owner. Kept from the server's events as the count is, and current with it.
  [[nodiscard]] std::optional<std::uint64_t> clipboard_owner();
  // The reads below wait for another client until `deadline` at most, and never longer than
  // `request_timeout`; none: `request_timeout`. Calls of one read that share a deadline together
  // wait no longer than it allows.
  //
  // Target names of the current item (ours, or the owner's TARGETS); empty when there is no owner,
  // and unlisted when the owner gives no list or too long a one. Error: the owner has not answered
  // in time.
  [[nodiscard]] std::expected<TargetList, OwnerTimedOut> target_names(
      std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
  // A typed value of the current item up to `max_bytes`; nothing when absent or larger. Error:
  // the owner has not answered in time.
  [[nodiscard]] std::expected<std::optional<std::string>, OwnerTimedOut> small_value(
      const std::string& type, std::size_t max_bytes,
      std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
  // The item's text from the first plain-text form whose answer is not blank, in the order of
  // TextEncoding (UTF8_STRING and text/plain;charset=utf-8, text/plain, COMPOUND_TEXT, TEXT,
  // STRING), as valid UTF-8 (ill-formed bytes become U+FFFD). Each form is asked once, however
  // many spellings of it the owner lists; an owner listing more targets than `max_targets`, or no
  // plain-text form (only the protocol's own targets, or only an image, files or markup), is asked
  // for UTF8_STRING, text/plain;charset=utf-8 and STRING directly, as programs that paste ask it;
  // an answer to those typed as no plain-text form, however large, is the one form such an owner
  // holds (as xclip sends its image whatever is asked), and ends the read as `absent`.
  // A refusal, an answer not in 8-bit format, one that does not convert whole, or a blank one moves
  // on to the next form. `too_large` when a form passes `max_bytes`, judged before copying;
  // `timed_out` when the owner has not answered in time. When no form gives a text that is not
  // blank: the first blank answer as `text` if every form asked answered blank (a copy of white
  // space), else `absent` (no form asked gave a reading: a real image or file copy refuses them
  // all). `absent` too when the clipboard changes during the read: the change count has moved.
  [[nodiscard]] TextRead text(
      std::size_t max_bytes,
      std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
  // Takes CLIPBOARD with `item` unless the count is no longer `expected`; returns the new count,
  // which moves exactly once for this write. `failed` when the server did not give us the
  // selection (the previous owner keeps it).
  [[nodiscard]] std::expected<std::int64_t, OwnRefusal> own_if_unchanged(
      std::optional<std::int64_t> expected, ClipboardItem item);
  // What the session's connection has read, dropped and kept waiting at most, since it opened.
  [[nodiscard]] EventCounts event_counts();
  // Why the session cannot follow or write CLIPBOARD any more: its window is gone and no new one
  // could be made, or another client keeps ending its connection (until a while passes without).
  // None while it can (also once a new window is in place).
  [[nodiscard]] std::optional<std::string> fault();
  // The window `_NET_ACTIVE_WINDOW` names on the root window; nothing when unset or gone. Kept
  // from the server's events, so like the count it may trail a change by a moment; read again
  // before an owner change is counted, so it names the window active when the change came.
  [[nodiscard]] std::optional<ActiveWindow> active_window();
  // The window named active when the last change another client made was counted: none when no
  // window was named then, even while `active_window` still keeps the window left in front while
  // the focus moves. Current with the count, as the owner is.
  [[nodiscard]] std::optional<ActiveWindow> change_window();
  // Ends the session's thread once the calls already made are answered, and closes the
  // connection, so nothing of Xlib or XCB runs any more (at exit, libraries tear down their
  // locks). Later calls answer at once as over a lost connection: the reads time out, a write is
  // refused as failed, and the listener is not called. Harmless when repeated; the destructor
  // stops too.
  void stop();

 private:
  struct Impl;
  explicit X11Session(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quivra_desktop_lib::platform::x11

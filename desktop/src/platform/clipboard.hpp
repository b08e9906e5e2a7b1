#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop_platform.hpp"
#include "platform/frontmost_app.hpp"
#include "quivra_core/secret_string.hpp"

namespace quivra_desktop_lib::platform {

inline constexpr std::string_view kChangedMidReadMessage = "Clipboard changed mid-read; retry.";
inline constexpr std::string_view kChangedBeforeWriteMessage =
    "Clipboard changed while Quivra was processing; skipped overwrite.";
inline constexpr std::string_view kChangedBeforeClearMessage =
    "Clipboard changed before fail-closed clear; newer item preserved.";

// One captured plain-text item. The text is wiped when the snapshot goes.
struct ClipboardSnapshot {
  quivra_core::SecretString text;  // empty when oversized or image only
  std::int64_t change_count = 0;   // read before the types; what a conditional write must present
  bool oversized = false;          // more than kClipboardTextCap bytes; the text was never copied
  bool has_image = false;          // a PNG, TIFF or JPEG is on the clipboard
  // The item offers text but none of it could be read as plain text: with no image or file list,
  // its text is only in forms no plain-text read takes (HTML, RTF, XML, JSON, another charset), or
  // a plain-text form it lists gave nothing; or, whatever it lists, its owner did not list all its
  // types and the plain-text forms asked gave no text that is not blank. `text` is then empty.
  // Mode 2 clears such a copy; Mode 1 has nothing to scrub in it.
  bool unreadable_text_only = false;
};

// Why a read gave no snapshot. `changed`: the clipboard changed during the read (its text is
// kChangedMidReadMessage). `timed_out`: the clipboard's owner did not hand over the item in time;
// that is no answer about its content, and a later read of the same change may succeed.
enum class ReadFailure { changed, timed_out };

// The longest one read waits for the clipboard's owner, its types and its text together.
inline constexpr std::chrono::seconds kClipboardReadBudget{2};

// Reads the clipboard once. Error: a ReadFailure (try again later). None: nothing worth processing
// (concealed, foreign transient, empty, a file list or unknown types without text). A copy whose
// plain text is blank is a blank copy, whatever else it offers (the copy decision declines it).
// `allow_internal` lets our own transient writes through. The read waits for the owner for
// `budget` at most, never longer than kClipboardReadBudget (none: that long; zero or less: it
// takes only what the owner has already handed over). Any thread.
[[nodiscard]] std::expected<std::optional<ClipboardSnapshot>, ReadFailure> read_clipboard(
    DesktopPlatform& platform, bool allow_internal,
    std::optional<std::chrono::nanoseconds> budget = std::nullopt);

// Writes `text` as our own item (marked transient and auto-generated when `mark_transient`) if the
// count still equals `expected` (none: always). Returns the new count, or the refusal: its kind,
// and as its message kChangedBeforeWriteMessage for a newer item, else the backend's failure text.
[[nodiscard]] std::expected<std::int64_t, ClipboardRefusal> try_write_clipboard(
    DesktopPlatform& platform, std::string_view text, std::optional<std::int64_t> expected,
    bool mark_transient);

// Empties the clipboard if the count still equals `expected` (none: always). Returns the new
// count, or the refusal: its kind, and as its message kChangedBeforeClearMessage for a newer item,
// else the backend's failure text.
[[nodiscard]] std::expected<std::int64_t, ClipboardRefusal> try_clear_clipboard(
    DesktopPlatform& platform, std::optional<std::int64_t> expected);

// `try_write_clipboard` for callers that only show the refusal: its message.
[[nodiscard]] std::expected<std::int64_t, std::string> write_clipboard_if_unchanged(
    DesktopPlatform& platform, std::string_view text, std::optional<std::int64_t> expected,
    bool mark_transient);

// `try_clear_clipboard` for callers that only show the refusal: its message.
[[nodiscard]] std::expected<std::int64_t, std::string> clear_clipboard_if_unchanged(
    DesktopPlatform& platform, std::optional<std::int64_t> expected);

// The clipboard's current change count.
[[nodiscard]] std::int64_t clipboard_sequence(DesktopPlatform& platform);

// The application in front as a FrontmostApp: none in front gives {"", "Desktop", os, none}; a
// missing identifier gives "", a missing name "Unknown".
[[nodiscard]] FrontmostApp frontmost_app(DesktopPlatform& platform);
// The application the latest outside change came from (DesktopPlatform::copy_app), in the same
// form.
[[nodiscard]] FrontmostApp copy_source_app(DesktopPlatform& platform);

// Whether the companion application runs: an identifier (ASCII lower case) ending in ".kel" or
// containing "keldar", else a name equal to "keldar" or "kel" in any ASCII case.
[[nodiscard]] bool is_keldar_running(DesktopPlatform& platform);
// The same test for one application.
[[nodiscard]] bool is_keldar_app(const RunningApp& app);

}  // namespace quivra_desktop_lib::platform

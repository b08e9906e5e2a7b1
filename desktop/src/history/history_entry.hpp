#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quivra_core/secret_string.hpp"

namespace quivra_desktop_lib::history {

enum class HistoryKind : std::uint8_t {
  // Captured, nothing found.
  clean = 0,
  // Captured, at least one span replaced.
  scrubbed = 1,
  // An AI reply whose placeholders were turned back into real values.
  auto_rehydrated = 2,
  // Refused by the fail-closed policy; the real text is not kept.
  blocked = 3,
};

// "clean", "scrubbed", "auto_rehydrated" or "blocked".
[[nodiscard]] std::string_view history_kind_name(HistoryKind kind) noexcept;

// One captured clipboard action. Move-only: both texts are wiped whenever an entry is destroyed,
// the real text first, so every way out of the history wipes them.
struct ClipboardHistoryEntry {
  // "clip-{n}".
  std::string id;
  // Display name of the application the text came from.
  std::string source_app;
  std::string source_identifier;
  // Kinds found, each once, in order of first appearance.
  std::vector<std::string> detected_kinds;
  // The scrubbed text that may go to an external assistant.
  quivra_core::SecretString safe_twin;
  // The original or rehydrated text; empty for blocked entries. Never sent to the front end.
  // Declared after the safe twin so that it is destroyed, and wiped, first.
  quivra_core::SecretString real_text;
  // Unix seconds of capture, refreshed when an identical capture is folded in.
  std::uint64_t timestamp_sec = 0;
  std::uint64_t span_count = 0;
  std::uint64_t restored_count = 0;
  std::uint64_t withheld_links = 0;
  // Protects the entry from the count cap, not from the age limit.
  bool pinned = false;
  HistoryKind kind = HistoryKind::clean;

  // Wipes the real text, then the safe twin.
  void wipe_texts() noexcept {
    real_text.wipe();
    safe_twin.wipe();
  }
};

// Newest first.
using ClipboardHistory = std::vector<ClipboardHistoryEntry>;

}  // namespace quivra_desktop_lib::history

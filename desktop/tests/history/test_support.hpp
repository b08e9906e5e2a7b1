/*
 * Helpers for the history tests. make_entry builds an entry with fixed source fields and both
 * texts wrapped in SecretString, so tests set only the fields they vary. ids_of lists the ids in
 * the history's stored order, which is newest first after pushes.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_entry.hpp"

namespace quivra_desktop_lib::history::testing {

inline ClipboardHistoryEntry make_entry(std::string id, std::string_view safe_twin,
                                        std::string_view real_text, HistoryKind kind,
                                        std::uint64_t timestamp_sec, bool pinned = false) {
  ClipboardHistoryEntry entry;
  entry.id = std::move(id);
  entry.source_app = "TextEdit";
  entry.source_identifier = "com.apple.textedit";
  entry.safe_twin = quivra_core::SecretString(safe_twin);
  entry.real_text = quivra_core::SecretString(real_text);
  entry.timestamp_sec = timestamp_sec;
  entry.pinned = pinned;
  entry.kind = kind;
  return entry;
}

inline std::vector<std::string> ids_of(const ClipboardHistory& history) {
  std::vector<std::string> ids;
  for (const auto& entry : history) ids.push_back(entry.id);
  return ids;
}

}  // namespace quivra_desktop_lib::history::testing

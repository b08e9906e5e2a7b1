#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "history/history_entry.hpp"
#include "quivra_core/secret_string.hpp"

namespace quivra_desktop_lib::history {

// Characters of the Safe Twin shown before the preview is cut.
inline constexpr std::size_t kSafeTwinPreviewChars = 2048;

// The front-end form of a history entry: previews only, never the real text.
struct ClipboardHistoryDto {
  std::string id;
  std::uint64_t timestamp_sec = 0;
  std::string source_app;
  std::string source_identifier;
  HistoryKind kind = HistoryKind::clean;
  bool pinned = false;
  std::uint64_t span_count = 0;
  std::uint64_t restored_count = 0;
  std::uint64_t withheld_links = 0;
  std::vector<std::string> detected_kinds;
  // The Safe Twin, cut after 2,048 characters with a marker.
  quivra_core::SecretString safe_twin;
  // "Protected in volatile RAM ({chars} chars · {refs} entity ref(s))".
  std::string real_preview_masked;
  // Characters (Unicode scalar values; an invalid byte counts as one) of the real text.
  std::uint64_t original_length = 0;
  // The real text is non-empty and differs from the Safe Twin.
  bool has_distinct_real = false;
};

[[nodiscard]] ClipboardHistoryDto to_dto(const ClipboardHistoryEntry& entry);

// Keys id, timestampSec, sourceApp, sourceIdentifier, kind, pinned, spanCount, restoredCount,
// withheldLinks, detectedKinds, safeTwin, realPreviewMasked, originalLength, hasDistinctReal.
void to_json(nlohmann::ordered_json& out, const ClipboardHistoryDto& dto);

}  // namespace quivra_desktop_lib::history

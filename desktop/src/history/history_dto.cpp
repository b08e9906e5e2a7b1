/*
 * Turns a history entry into the front-end record, and that record into ordered JSON. The real
 * text contributes only its character count, a masked sentence and whether it differs from the
 * Safe Twin. The Safe Twin goes through safe_twin_preview, which cuts it after
 * kSafeTwinPreviewChars characters and appends a marker.
 */
#include "history/history_dto.hpp"

#include <algorithm>
#include <string_view>

#include "support/text_limits.hpp"

namespace quivra_desktop_lib::history {

namespace {

constexpr std::string_view kTruncationMarker = " … [truncated in UI preview]";

quivra_core::SecretString safe_twin_preview(std::string_view safe_twin) {
  // kept.end is the byte offset where the walk stopped; when it equals the size, the whole twin
  // fits and is returned without a marker.
  const support::CharWalk kept = support::walk_chars(safe_twin, kSafeTwinPreviewChars);
  if (kept.end == safe_twin.size()) return quivra_core::SecretString(safe_twin);
  // Sized for the kept prefix plus the marker, so both appends fit the first capacity.
  auto preview = quivra_core::SecretString::with_capacity(kept.end + kTruncationMarker.size());
  // The cut is made at a walk boundary, so a multi-byte character is not split.
  preview.append(safe_twin.substr(0, kept.end));
  preview.append(kTruncationMarker);
  return preview;
}

}  // namespace

ClipboardHistoryDto to_dto(const ClipboardHistoryEntry& entry) {
  const std::string_view real = entry.real_text.view();
  // A text never has more characters than bytes, so a limit of real.size() makes the walk count
  // every character.
  const std::uint64_t real_chars = support::walk_chars(real, real.size()).chars;
  ClipboardHistoryDto dto;
  dto.id = entry.id;
  dto.timestamp_sec = entry.timestamp_sec;
  dto.source_app = entry.source_app;
  dto.source_identifier = entry.source_identifier;
  dto.kind = entry.kind;
  dto.pinned = entry.pinned;
  dto.span_count = entry.span_count;
  dto.restored_count = entry.restored_count;
  dto.withheld_links = entry.withheld_links;
  dto.detected_kinds = entry.detected_kinds;
  dto.safe_twin = safe_twin_preview(entry.safe_twin.view());
  dto.real_preview_masked =
      "Protected in volatile RAM (" + std::to_string(real_chars) + " chars · " +
      std::to_string(std::max(entry.span_count, entry.restored_count)) + " entity ref(s))";
  dto.original_length = real_chars;
  // An empty real text, as blocked entries hold, always gives false.
  dto.has_distinct_real = !real.empty() && real != entry.safe_twin.view();
  return dto;
}

void to_json(nlohmann::ordered_json& out, const ClipboardHistoryDto& dto) {
  out = nlohmann::ordered_json::object();
  out["id"] = dto.id;
  out["timestampSec"] = dto.timestamp_sec;
  out["sourceApp"] = dto.source_app;
  out["sourceIdentifier"] = dto.source_identifier;
  // The kind is written as its name, not its number.
  out["kind"] = history_kind_name(dto.kind);
  out["pinned"] = dto.pinned;
  out["spanCount"] = dto.span_count;
  out["restoredCount"] = dto.restored_count;
  out["withheldLinks"] = dto.withheld_links;
  out["detectedKinds"] = dto.detected_kinds;
  out["safeTwin"] = dto.safe_twin.str();
  out["realPreviewMasked"] = dto.real_preview_masked;
  out["originalLength"] = dto.original_length;
  out["hasDistinctReal"] = dto.has_distinct_real;
}

}  // namespace quivra_desktop_lib::history

/*
 * Builds the front end's read-only listings: history entries mapped one by one to their DTOs, and
 * vault entries reduced to placeholder, kind, hit count and a preview that gives only the length
 * of the real value.
 */
#include <string_view>

#include "state/inner_state.hpp"
#include "state/vault_item_meta.hpp"
#include "support/text_limits.hpp"

namespace quivra_desktop_lib::state {

std::vector<history::ClipboardHistoryDto> InnerState::history_dtos() const {
  std::vector<history::ClipboardHistoryDto> dtos;
  // Reserved to the exact size; the DTOs keep the history's own order.
  dtos.reserve(history.size());
  for (const history::ClipboardHistoryEntry& entry : history)
    dtos.push_back(history::to_dto(entry));
  return dtos;
}

std::vector<VaultItemMeta> InnerState::vault_metadata() const {
  // `entries` is empty for a shredded or expired vault and never shreds.
  const std::vector<const quivra_core::vault::VaultEntry*> entries = vault.entries();
  std::vector<VaultItemMeta> items;
  items.reserve(entries.size());
  for (const quivra_core::vault::VaultEntry* entry : entries) {
    // The preview holds only a character count from `walk_chars` with no cap (UINT64_MAX), so a
    // 12-character value reads "Protected in volatile RAM (12 chars)" and the value itself never
    // leaves the vault.
    items.push_back(VaultItemMeta{
        .placeholder = entry->placeholder,
        .kind = entry->kind,
        .count = entry->hits,
        .masked_preview =
            "Protected in volatile RAM (" +
            std::to_string(support::walk_chars(entry->real_value.view(), UINT64_MAX).chars) +
            " chars)",
    });
  }
  return items;
}

void to_json(nlohmann::ordered_json& out, const VaultItemMeta& item) {
  // Four keys: placeholder, kind, count and maskedPreview.
  out = nlohmann::ordered_json::object();
  out["placeholder"] = item.placeholder;
  out["kind"] = item.kind;
  out["count"] = item.count;
  out["maskedPreview"] = item.masked_preview;
}

}  // namespace quivra_desktop_lib::state

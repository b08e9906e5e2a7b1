/*
 * Maintains the newest-first history vector in place: folding a repeated capture into the head,
 * trimming to kHistoryCap, dropping entries past kHistoryMaxAge and removing entries by id.
 */
#include "history/history_list.hpp"

#include <algorithm>
#include <utility>

namespace quivra_desktop_lib::history {

namespace {

bool same_capture(const ClipboardHistoryEntry& a, const ClipboardHistoryEntry& b) noexcept {
  return a.kind == b.kind && a.safe_twin == b.safe_twin && a.real_text == b.real_text;
}

}  // namespace

void push_history(ClipboardHistory& history, ClipboardHistoryEntry entry) {
  // Only the head is compared, so a capture equal to an older entry is still inserted.
  if (!history.empty() && same_capture(history.front(), entry)) {
    history.front().timestamp_sec = entry.timestamp_sec;
    return;
  }
  history.insert(history.begin(), std::move(entry));
  while (history.size() > kHistoryCap) {
    // Searching from the back finds the oldest unpinned entry; e.g. with 81 entries of which the
    // last two are pinned, the entry at index 78 is erased.
    const auto oldest_unpinned = std::find_if(
        history.rbegin(), history.rend(), [](const ClipboardHistoryEntry& e) { return !e.pinned; });
    // prev(base()) turns the reverse iterator into the forward one for the same entry.
    history.erase(oldest_unpinned == history.rend() ? std::prev(history.end())
                                                    : std::prev(oldest_unpinned.base()));
  }
}

std::size_t purge_aged_history(ClipboardHistory& history, std::uint64_t now_sec) {
  constexpr auto max_age = static_cast<std::uint64_t>(kHistoryMaxAge.count());
  std::erase_if(history, [now_sec](const ClipboardHistoryEntry& e) {
    // A future timestamp counts as age 0, so the unsigned subtraction never wraps.
    const std::uint64_t age = now_sec > e.timestamp_sec ? now_sec - e.timestamp_sec : 0;
    return age >= max_age;
  });
  return history.size();
}

std::size_t remove_history_entry(ClipboardHistory& history, std::string_view id) {
  return std::erase_if(history, [id](const ClipboardHistoryEntry& e) { return e.id == id; });
}

}  // namespace quivra_desktop_lib::history

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "history/history_entry.hpp"

namespace quivra_desktop_lib::history {

inline constexpr std::size_t kHistoryCap = 80;
// Entries this old are dropped, pinned ones too.
inline constexpr std::chrono::seconds kHistoryMaxAge{1800};

// Inserts `entry` at the head. An entry equal to the head in both texts and kind is folded into it
// instead: only the head's timestamp moves and `entry` is released. Past the cap, the oldest
// unpinned entry goes, or the oldest of all when every entry is pinned.
void push_history(ClipboardHistory& history, ClipboardHistoryEntry entry);

// Removes entries whose age at `now_sec` is the maximum age or more (a future timestamp is age 0)
// and returns how many are left. The others keep their order.
std::size_t purge_aged_history(ClipboardHistory& history, std::uint64_t now_sec);

// Removes every entry with this id; returns how many went.
std::size_t remove_history_entry(ClipboardHistory& history, std::string_view id);

}  // namespace quivra_desktop_lib::history

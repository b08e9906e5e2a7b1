/*
 * Maps a HistoryKind to its wire name; any value outside the four known ones falls back to
 * "clean".
 */
#include "history/history_entry.hpp"

#include <array>

namespace quivra_desktop_lib::history {

std::string_view history_kind_name(HistoryKind kind) noexcept {
  static constexpr std::array<std::string_view, 4> kNames = {"clean", "scrubbed", "auto_rehydrated",
                                                             "blocked"};
  // The enum's values 0 to 3 index the array directly.
  const auto index = static_cast<std::size_t>(kind);
  return index < kNames.size() ? kNames[index] : kNames.front();
}

}  // namespace quivra_desktop_lib::history

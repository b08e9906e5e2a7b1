#pragma once

#include <cstdint>
#include <string>

namespace quivra_desktop_lib::state {

// The history entry whose text is on the clipboard because this application put it there. Focus
// swaps happen only while the clipboard still shows `change_count`.
struct OwnedClipboard {
  // The `id` of that history entry.
  std::string entry_id;
  // The clipboard's change count right after the write.
  std::int64_t change_count = 0;
  // The Safe Twin was placed by an explicit user choice; a trusted application coming to the front
  // restores the real text only when this is false.
  bool safe_twin_locked = false;

  friend bool operator==(const OwnedClipboard&, const OwnedClipboard&) = default;
};

}  // namespace quivra_desktop_lib::state

/*
 * Keeps a list of held masks for each window and sends a new selection only when the union of that
 * window's holds changes. Adding or removing a hold whose bits other holds already cover sends
 * nothing.
 */
#include "platform/x11/window_masks.hpp"

#include <algorithm>

#include "platform/x11/foreign_requests.hpp"

namespace quivra_desktop_lib::platform::x11 {

long WindowMasks::union_of(const std::vector<long>& holds) {
  long mask = NoEventMask;
  for (const long held : holds) mask |= held;
  return mask;
}

void WindowMasks::hold(Window window, long mask) {
  std::vector<long>& holds = holds_[window];
  const long before = union_of(holds);
  holds.push_back(mask);
  if (union_of(holds) != before) select_events(display_, window, union_of(holds));
}

void WindowMasks::release(Window window, long mask) {
  const auto found = holds_.find(window);
  if (found == holds_.end()) return;
  std::vector<long>& holds = found->second;
  // Only the first matching entry is removed, so a mask held twice stays selected after one
  // release. An emptied list drops the window, and its union is then NoEventMask.
  const auto held = std::find(holds.begin(), holds.end(), mask);
  if (held == holds.end()) return;
  const long before = union_of(holds);
  holds.erase(held);
  const long after = union_of(holds);
  if (holds.empty()) holds_.erase(found);
  if (after != before) select_events(display_, window, after);
}

}  // namespace quivra_desktop_lib::platform::x11

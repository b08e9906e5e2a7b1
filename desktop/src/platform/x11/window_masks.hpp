#pragma once

#include <X11/Xlib.h>

#include <unordered_map>
#include <vector>

namespace quivra_desktop_lib::platform::x11 {

// The event masks one connection selects on windows. The server keeps a single mask per client and
// window, and each selection replaces it whole, so every reason to hear a window (following it,
// an INCR transfer writing to it) holds its events here, and the window gets the union of its
// holds whenever that changes. Selections go as foreign requests (their errors dropped), as the
// window may be another client's and gone. Runs on the connection's thread.
class WindowMasks {
 public:
  explicit WindowMasks(Display* display) : display_(display) {}
  WindowMasks(const WindowMasks&) = delete;
  WindowMasks& operator=(const WindowMasks&) = delete;

  // Adds a hold of `mask` on `window`.
  void hold(Window window, long mask);
  // Removes one hold of exactly `mask` on `window` that `hold` added.
  void release(Window window, long mask);
  // Forgets every hold on `window`, which is gone.
  void forget(Window window) { holds_.erase(window); }

 private:
  static long union_of(const std::vector<long>& holds);

  Display* display_;
  std::unordered_map<Window, std::vector<long>> holds_;
};

}  // namespace quivra_desktop_lib::platform::x11

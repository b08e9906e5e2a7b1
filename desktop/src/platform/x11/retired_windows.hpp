#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <vector>

#include "platform/x11/x11_connection.hpp"

namespace quivra_desktop_lib::platform::x11 {

// The windows of requests given up while their owner may still be answering. Each stays until
// the owner has ended its answer as it would with any reader: a refusal or a whole property ends
// it at once, an INCR transfer is drained (every chunk deleted unread) to its empty last chunk.
// An owner that writes to a window that is gone gets an X error, which ends programs such as
// xclip, and one left waiting on a transfer serves nobody else; a window still goes when its time
// is up, however the owner goes on. Runs on the connection's thread.
class RetiredWindows {
 public:
  explicit RetiredWindows(Connection& connection) : connection_(connection) {}
  ~RetiredWindows();
  RetiredWindows(const RetiredWindows&) = delete;
  RetiredWindows& operator=(const RetiredWindows&) = delete;

  // What the owner's transfer has left in the property of a window retired during it.
  enum class Left { nothing, announcement, chunk };

  // `window` asked the owner and has had no answer yet.
  void await_answer(Window window);
  // The owner is sending an INCR transfer to `window`: every chunk from now on is deleted unread,
  // what is `left` of it at once (deleting the announcement starts the transfer).
  void drain(Window window, Left left);

  // Whether `window` is still here (its owner has not ended its answer).
  [[nodiscard]] bool holds(Window window) const;
  [[nodiscard]] bool claims(const XEvent& event) const;
  // Takes an event for one of the windows; false for every other event.
  bool handle(const XEvent& event);
  [[nodiscard]] std::optional<SteadyTime> next_deadline() const;
  void expire(SteadyTime now);

 private:
  struct Retired {
    Window window;
    SteadyTime destroy_at;
    bool draining;
  };

  // Deletes the transfer property unread; true when it was the owner's empty last chunk (or the
  // window is gone), so the transfer is over.
  bool take_chunk(Window window);
  void destroy(Window window);

  Connection& connection_;
  // In the order retired, which is the order they go in.
  std::vector<Retired> windows_;
};

}  // namespace quivra_desktop_lib::platform::x11

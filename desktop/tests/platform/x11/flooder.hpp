#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace quivra_x11_test {

// A client that asks CLIPBOARD's owner for one target thousands of times without waiting for the
// answers. It holds the server while it asks, so every request waits in the owner's queue at once,
// and then counts the answers the owner sent before it gave CLIPBOARD to a new owner: the server
// hands both to this client in the order the owner made them.
class Flooder {
 public:
  Flooder();
  ~Flooder();
  Flooder(const Flooder&) = delete;
  Flooder& operator=(const Flooder&) = delete;

  // Grabs the server and asks for `target` `requests` times; with `take_over`, then takes CLIPBOARD
  // itself. The server stays held until `release`, so only this client runs meanwhile.
  void flood(const std::string& target, int requests, bool take_over);
  void release();
  // The answers that came before a window other than this client's became CLIPBOARD's owner;
  // nothing when none did within `limit`.
  std::optional<int> answers_before_new_owner(
      std::chrono::milliseconds limit = std::chrono::seconds(30));

 private:
  void* display_ = nullptr;
  unsigned long window_ = 0;
  int event_base_ = 0;
  bool grabbed_ = false;
};

}  // namespace quivra_x11_test

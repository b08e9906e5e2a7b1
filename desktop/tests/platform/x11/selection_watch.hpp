#pragma once

#include <chrono>

namespace quivra_x11_test {

// A client of its own that hears every change of CLIPBOARD's owner, as the application under test
// does. Create it before the change it is to see.
class SelectionWatch {
 public:
  SelectionWatch();
  ~SelectionWatch();
  SelectionWatch(const SelectionWatch&) = delete;
  SelectionWatch& operator=(const SelectionWatch&) = delete;

  // Returns true once the server has announced `owner` (a window) as CLIPBOARD's new owner.
  // `limit` only ends a failing test instead of letting it hang.
  bool wait_for_owner(unsigned long owner,
                      std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  void* display_ = nullptr;
  int event_base_ = 0;
};

}  // namespace quivra_x11_test

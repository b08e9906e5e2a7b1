#pragma once

#include <expected>
#include <memory>
#include <string>

namespace quivra_desktop_lib::tiers {

// Ends the waits of loopback exchanges from another thread: once raised, every exchange that
// watches it stops waiting at once, until it is cleared. An eventfd, so a `poll` on a socket can
// wait on it too. Any thread; `raise` is safe from a platform listener (it never blocks).
class LoopbackCancel {
 public:
  // Error: the system's text when no eventfd can be made.
  [[nodiscard]] static std::expected<std::shared_ptr<LoopbackCancel>, std::string> create();

  LoopbackCancel(const LoopbackCancel&) = delete;
  LoopbackCancel& operator=(const LoopbackCancel&) = delete;
  ~LoopbackCancel();

  void raise() const noexcept;
  void clear() const noexcept;
  [[nodiscard]] bool raised() const noexcept;
  // Readable exactly while raised.
  [[nodiscard]] int fd() const noexcept { return fd_; }

 private:
  explicit LoopbackCancel(int fd) noexcept : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace quivra_desktop_lib::tiers

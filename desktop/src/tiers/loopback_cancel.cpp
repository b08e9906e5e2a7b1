#include "tiers/loopback_cancel.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "tiers/loopback_socket.hpp"

namespace quivra_desktop_lib::tiers {

std::expected<std::shared_ptr<LoopbackCancel>, std::string> LoopbackCancel::create() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  return std::shared_ptr<LoopbackCancel>(new LoopbackCancel(fd));
}

LoopbackCancel::~LoopbackCancel() {
  ::close(fd_);
}

void LoopbackCancel::raise() const noexcept {
  const std::uint64_t one = 1;
  // Only a counter at its limit refuses, and that one is raised already.
  (void)!::write(fd_, &one, sizeof one);
}

void LoopbackCancel::clear() const noexcept {
  std::uint64_t count = 0;
  // Non-blocking: reading an eventfd that was not raised just fails with EAGAIN.
  (void)!::read(fd_, &count, sizeof count);
}

bool LoopbackCancel::raised() const noexcept {
  pollfd entry{fd_, POLLIN, 0};
  return ::poll(&entry, 1, 0) > 0;
}

}  // namespace quivra_desktop_lib::tiers

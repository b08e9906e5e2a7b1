#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace quivra_test {

// A listener on a free 127.0.0.1 port that belongs to another user: a child process that takes
// `uid` and `gid` before it opens its socket, accepts every connection and counts every byte that
// reaches it, including bytes left in connections it had not accepted yet.
class ForeignListener {
 public:
  struct Heard {
    int connections = 0;
    std::uint64_t bytes = 0;
  };

  // Only root can run a child as another user; tests skip otherwise.
  [[nodiscard]] static bool can_switch_users();
  // The user `nobody`, an ordinary account.
  [[nodiscard]] static uid_t nobody_uid();
  [[nodiscard]] static std::unique_ptr<ForeignListener> as_nobody();
  // A system account (uid 1, below any first login uid).
  [[nodiscard]] static std::unique_ptr<ForeignListener> as_system_account();

  ForeignListener(uid_t uid, gid_t gid);
  ~ForeignListener();
  ForeignListener(const ForeignListener&) = delete;
  ForeignListener& operator=(const ForeignListener&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // Stops the child and reports what it heard; none when it had stopped already or did not report.
  [[nodiscard]] std::optional<Heard> finish();

 private:
  pid_t child_ = -1;
  int report_fd_ = -1;
  int stop_fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace quivra_test

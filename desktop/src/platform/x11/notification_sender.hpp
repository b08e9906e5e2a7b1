#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quivra_desktop_lib::platform::x11 {

// Characters kept of each part of a notification.
inline constexpr std::size_t kNotificationPartChars = 180;

// The arguments after the program name: `--app-name=Quivra`, `--`, the title "Quivra · <title>"
// and the body "<subtitle>\n<body>". Each part is cut to its first 180 characters, then stripped
// of control characters; the body's `&`, `<` and `>` are escaped, as the notification server reads
// the body as markup.
[[nodiscard]] std::vector<std::string> notification_arguments(std::string_view title,
                                                              std::string_view subtitle,
                                                              std::string_view body);

// Shows notifications through notify-send (or the program given) started directly, without a
// shell. Safe to use from any thread.
class NotificationSender {
 public:
  // `program`: the path of the program to start; empty drops every notification.
  explicit NotificationSender(std::string program) : program_(std::move(program)) {}

  // Starts the program and returns at once; a short-lived thread of its own waits for it, so no
  // finished child is left behind. Every failure is ignored.
  void post(std::string_view title, std::string_view subtitle, std::string_view body) const;

 private:
  std::string program_;
};

}  // namespace quivra_desktop_lib::platform::x11

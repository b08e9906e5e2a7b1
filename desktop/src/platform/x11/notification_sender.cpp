/*
 * Sends desktop notifications by spawning a program directly with posix_spawn. Each text part is
 * trimmed and stripped of control characters, and the body parts are escaped for markup. A
 * detached thread waits on each child so it does not linger after it ends.
 */
#include "platform/x11/notification_sender.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "platform/x11/text_conversion.hpp"
#include "support/utf8.hpp"

// Passed to posix_spawn, so the child inherits this process's whole environment.
extern char** environ;

namespace quivra_desktop_lib::platform::x11 {

namespace {

// The first 180 characters, counted before control characters are dropped.
std::string cleaned(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  // The counter advances once per decoded code point, since decode_utf8 moves `pos` past it, so
  // the limit counts characters, not bytes.
  for (std::size_t chars = 0; pos < text.size() && chars < kNotificationPartChars; ++chars) {
    const char32_t cp = support::decode_utf8(text, pos);
    if (!is_control_character(cp)) support::append_utf8(out, cp);
  }
  return out;
}

// Escapes only the three characters that could open a tag or entity, for example "a<b" becomes
// "a&lt;b"; quotes stay as they are.
std::string escaped_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> notification_arguments(std::string_view title, std::string_view subtitle,
                                                std::string_view body) {
  // The "--" ends option parsing, so a title or body starting with '-' is not read as a flag.
  return {"--app-name=Quivra", "--", "Quivra \u00B7 " + cleaned(title),
          escaped_markup(cleaned(subtitle)) + "\n" + escaped_markup(cleaned(body))};
}

void NotificationSender::post(std::string_view title, std::string_view subtitle,
                              std::string_view body) const {
  if (program_.empty()) return;
  std::vector<std::string> arguments = notification_arguments(title, subtitle, body);
  // The program path also becomes argv[0].
  arguments.insert(arguments.begin(), program_);
  std::vector<char*> argv;
  // The pointers stay valid because `arguments` outlives the spawn call.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // If the spawn fails, nothing starts and no thread is made.
  if (posix_spawn(&pid, program_.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return;
  try {
    std::thread([pid] {
      // Retrying on EINTR keeps a signal from ending the wait before the child is reaped.
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // Without a thread the child is reaped by nobody; a notification is not worth more.
  }
}

}  // namespace quivra_desktop_lib::platform::x11

#pragma once

#include <string>
#include <string_view>

namespace quivra_desktop_lib::platform::simulated {

// The first 180 characters of `text` without control characters (U+0000-001F, U+007F-009F), with
// '"' and '\' escaped by a backslash, fit to stand inside a quoted AppleScript string. Characters
// are counted before anything is dropped or escaped. Invalid UTF-8 counts one character per bad
// byte and is replaced by U+FFFD.
[[nodiscard]] std::string escape_applescript_str(std::string_view text);

// The one-line script of a native notification:
// display notification "<body>" with title "Quivra · <title>" subtitle "<subtitle>", each part
// escaped with escape_applescript_str.
[[nodiscard]] std::string notification_script(std::string_view title, std::string_view subtitle,
                                              std::string_view body);

}  // namespace quivra_desktop_lib::platform::simulated

#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "support/arg_json.hpp"

namespace quivra_desktop_lib::shell::gtk {

// One command call as a page's bridge message carries it.
struct PageCall {
  std::string name;
  // An object, or null when the page passed none; held in wiping memory.
  support::ArgJson args;
};

// Reads a bridge message under the bridge's own rules (size, nesting, {"cmd","args"} shape).
// Error: the bridge's short text; nothing of the message is in it.
[[nodiscard]] std::expected<PageCall, std::string> read_page_call(std::string_view message);

}  // namespace quivra_desktop_lib::shell::gtk

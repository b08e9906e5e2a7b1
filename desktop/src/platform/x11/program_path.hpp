#pragma once

#include <string>
#include <string_view>

namespace quivra_desktop_lib::platform::x11 {

// The first executable regular file called `name` in the absolute directories of `path_value`
// (PATH syntax); relative entries are skipped, so the working directory never supplies a program.
// Empty when there is none.
[[nodiscard]] std::string find_in_path(std::string_view name, std::string_view path_value);

}  // namespace quivra_desktop_lib::platform::x11

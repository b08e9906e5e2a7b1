#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quivra_desktop_lib::engines {

// The last `count` lines of `text` joined with " | ". Lines end at a line feed, a carriage return
// before it belonging to the ending; a final line feed starts no further line, so an empty text
// has no lines and gives "".
[[nodiscard]] std::string tail_lines(std::string_view text, std::size_t count);

}  // namespace quivra_desktop_lib::engines

/*
 * Splits text into views at line feeds, drops a carriage return that ends a line, and joins the
 * last count lines with " | ". Example: "a\r\nb\nc" with count 2 gives "b | c".
 */
#include "engines/text_tail.hpp"

#include <vector>

namespace quivra_desktop_lib::engines {

std::string tail_lines(std::string_view text, std::size_t count) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  const std::size_t first = lines.size() > count ? lines.size() - count : 0;
  std::string joined;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i > first) joined += " | ";
    joined += lines[i];
  }
  return joined;
}

}  // namespace quivra_desktop_lib::engines

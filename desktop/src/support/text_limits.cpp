/*
 * Counts characters with the engine's decoder and turns a character limit into the byte offset at
 * which trimmed text is cut.
 */
#include "support/text_limits.hpp"

#include "quivra_core/unicode.hpp"

namespace quivra_desktop_lib::support {

CharWalk walk_chars(std::string_view text, std::uint64_t limit) noexcept {
  CharWalk walk;
  // A zero limit stops at once, so the cut is empty.
  while (walk.end < text.size() && walk.chars < limit) {
    walk.end += quivra_core::unicode::decode_at(text, walk.end).length;
    ++walk.chars;
  }
  return walk;
}

std::string_view cut_to_scalars(std::string_view text, std::size_t max_scalars) noexcept {
  const std::string_view trimmed = quivra_core::unicode::trim_white_space(text);
  return trimmed.substr(0, walk_chars(trimmed, max_scalars).end);
}

}  // namespace quivra_desktop_lib::support

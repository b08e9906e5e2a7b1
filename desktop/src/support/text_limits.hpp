#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quivra_desktop_lib::support {

struct CharWalk {
  // Characters counted, at most the limit asked for.
  std::uint64_t chars = 0;
  // Byte offset just past the last character counted.
  std::size_t end = 0;
};

// Counts characters from the start of `text`, stopping after `limit` of them; an ill-formed byte
// counts as one.
[[nodiscard]] CharWalk walk_chars(std::string_view text, std::uint64_t limit) noexcept;

// `text` without its leading and trailing Unicode white space, then cut after its first
// `max_scalars` Unicode scalar values (an ill-formed byte counts as one). The result views
// `text`; nothing is copied. Any thread.
[[nodiscard]] std::string_view cut_to_scalars(std::string_view text,
                                              std::size_t max_scalars) noexcept;

}  // namespace quivra_desktop_lib::support

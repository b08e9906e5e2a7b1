#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace quivra_core {

// Position of the first occurrence of `needle` in `haystack` at or after `from`, or npos. Uses the
// C library's memmem (two-way for long needles), so the search stays linear in the haystack.
// `needle` must not be empty.
[[nodiscard]] inline std::size_t find_bytes(std::string_view haystack, std::string_view needle,
                                            std::size_t from = 0) noexcept {
  if (from > haystack.size() || haystack.size() - from < needle.size()) {
    return std::string_view::npos;
  }
  const void* hit =
      ::memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
  if (hit == nullptr) return std::string_view::npos;
  return static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data());
}

}  // namespace quivra_core

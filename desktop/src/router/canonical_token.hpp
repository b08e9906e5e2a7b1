#pragma once

#include <string>
#include <string_view>

namespace quivra_desktop_lib::router {

// The one comparison form of application identifiers: Unicode white space trimmed once, then
// trailing full stops removed, then ASCII letters lower-cased. Safe on any bytes.
[[nodiscard]] std::string canonicalize_token(std::string_view text);

// `canonicalize_token` without the lower-casing, as a view into `text`.
[[nodiscard]] std::string_view trim_token(std::string_view text) noexcept;

// Whether `text` has the canonical form `canonical` (which must already be canonical), without
// building that form.
[[nodiscard]] bool has_canonical_form(std::string_view text, std::string_view canonical) noexcept;

// Whether a canonical identifier names a process rather than an application ("pid:4711").
[[nodiscard]] bool is_process_placeholder(std::string_view canonical) noexcept;

// Calls `visit(piece)` for each comma-separated piece of `pattern`, empty ones included; stops
// early and returns true when `visit` returns true.
template <class Visit>
bool any_pattern_piece(std::string_view pattern, Visit&& visit) {
  while (true) {
    const std::size_t comma = pattern.find(',');
    if (visit(pattern.substr(0, comma))) return true;
    if (comma == std::string_view::npos) return false;
    pattern.remove_prefix(comma + 1);
  }
}

}  // namespace quivra_desktop_lib::router

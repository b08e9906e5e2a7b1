/*
 * Turns application identifiers into a single comparison form (trimmed, trailing full stops
 * removed, ASCII lower-cased) and compares raw text against that form without allocating.
 */
#include "router/canonical_token.hpp"

#include "quivra_core/unicode.hpp"

namespace quivra_desktop_lib::router {

namespace {

// Only ASCII A to Z change, so UTF-8 multibyte bytes pass through untouched and the length stays
// the same.
constexpr char ascii_lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string_view trim_token(std::string_view text) noexcept {
  std::string_view trimmed = quivra_core::unicode::trim_white_space(text);
  while (trimmed.ends_with('.')) trimmed.remove_suffix(1);
  return trimmed;
}

std::string canonicalize_token(std::string_view text) {
  const std::string_view trimmed = trim_token(text);
  std::string canonical(trimmed);
  for (char& c : canonical) c = ascii_lower(c);
  return canonical;
}

// Lowering keeps the length, so a size mismatch after trimming rules out a match at once. Example:
// " Code.EXE. " trims to "Code.EXE", 8 bytes, and then matches "code.exe" byte by byte.
bool has_canonical_form(std::string_view text, std::string_view canonical) noexcept {
  const std::string_view trimmed = trim_token(text);
  if (trimmed.size() != canonical.size()) return false;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    if (ascii_lower(trimmed[i]) != canonical[i]) return false;
  }
  return true;
}

bool is_process_placeholder(std::string_view canonical) noexcept {
  return canonical.starts_with("pid:");
}

}  // namespace quivra_desktop_lib::router

#include <string_view>

#include "pipeline_stages.hpp"

namespace quivra_core::pipeline {
namespace {

// "KIND_12" between the brackets: a kind of A to Z and "_", the last "_", then digits.
bool is_placeholder_body(std::string_view body) noexcept {
  const std::size_t underscore = body.rfind('_');
  if (underscore == std::string_view::npos || underscore == 0 || underscore + 1 == body.size()) {
    return false;
  }
  for (std::size_t i = 0; i < underscore; ++i) {
    const char c = body[i];
    if (!((c >= 'A' && c <= 'Z') || c == '_')) return false;
  }
  for (std::size_t i = underscore + 1; i < body.size(); ++i) {
    if (body[i] < '0' || body[i] > '9') return false;
  }
  return true;
}

}  // namespace

vault::ReservedTokens collect_reserved_tokens(std::string_view text) {
  vault::ReservedTokens tokens;
  std::size_t pos = 0;
  // Scanning resumes after each "]", so every search starts past the last one and the text is
  // read once. When no "]" is left, no later "[" can close either: stop instead of searching
  // again from every "[".
  while (pos < text.size()) {
    const std::size_t open = text.find('[', pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find(']', open + 1);
    if (close == std::string_view::npos) break;
    // In "[[PERSON_1]" the token is the inner one: judge the body after the last "[", or the
    // vault could hand that very placeholder to a new value.
    const std::size_t last_open = text.substr(open, close - open).rfind('[') + open;
    if (is_placeholder_body(text.substr(last_open + 1, close - last_open - 1))) {
      tokens.emplace(text.substr(last_open, close - last_open + 1));
    }
    pos = close + 1;
  }
  return tokens;
}

}  // namespace quivra_core::pipeline

/*
 * Validates the pattern a user types for a new rule and returns it in canonical form. Pieces are
 * canonicalized and empty ones dropped; then the count, each piece's length and its bytes are
 * checked; then the pieces are joined by ", ". Example: " Foo.App , ,bar." becomes "foo.app, bar".
 */
#include "router/rule_pattern.hpp"

#include <vector>

#include "router/canonical_token.hpp"

namespace quivra_desktop_lib::router {

namespace {

// Lengths are measured after canonicalization, so trailing full stops and surrounding white space
// do not count.
constexpr std::size_t kMinTokenBytes = 3;
constexpr std::size_t kMaxTokenBytes = 128;

constexpr bool is_allowed_byte(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

std::string quoted_error(std::string_view message, std::string_view piece) {
  std::string error(message);
  error.append("'").append(piece).append("'");
  return error;
}

}  // namespace

std::expected<std::string, std::string> validate_rule_pattern(std::string_view pattern) {
  std::vector<std::string> pieces;
  // Counting stops one past the limit, so a huge pattern of many pieces costs no more than needed.
  any_pattern_piece(pattern, [&pieces](std::string_view piece) {
    std::string canonical = canonicalize_token(piece);
    if (!canonical.empty()) pieces.push_back(std::move(canonical));
    // Returning true stops the splitting, so at most 33 pieces are ever collected.
    return pieces.size() > kMaxRulePatternTokens;
  });
  // The message repeats the limit of 32 as literal text, so it has to change together with
  // kMaxRulePatternTokens.
  if (pieces.empty() || pieces.size() > kMaxRulePatternTokens) {
    return std::unexpected(
        std::string("Rule pattern must contain between 1 and 32 comma-separated app identifiers."));
  }
  for (const std::string& piece : pieces) {
    // ".exe" has four bytes, so the length check alone would let it through. Example: "ab" fails
    // as too short.
    if (piece.size() < kMinTokenBytes || piece.size() > kMaxTokenBytes || piece == ".exe") {
      return std::unexpected(quoted_error("Invalid rule identifier token: ", piece));
    }
    // Space, comma and all non-ASCII bytes are refused here, so "my app" fails even though it
    // passed the length check.
    for (const char c : piece) {
      if (!is_allowed_byte(c)) {
        return std::unexpected(quoted_error("Disallowed characters in rule identifier: ", piece));
      }
    }
  }
  std::string joined;
  for (const std::string& piece : pieces) {
    if (!joined.empty()) joined.append(", ");
    joined.append(piece);
  }
  return joined;
}

}  // namespace quivra_desktop_lib::router

#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quivra_desktop_lib::router {

inline constexpr std::size_t kMaxRulePatternTokens = 32;

// Checks the pattern of a new user rule and returns its canonical form: the non-empty canonical
// comma-separated pieces joined by ", ". Errors name the first failing piece: 1 to 32 pieces of 3
// to 128 bytes (not ".exe"), each only ASCII letters, digits, '-', '.' and '_'.
[[nodiscard]] std::expected<std::string, std::string> validate_rule_pattern(
    std::string_view pattern);

}  // namespace quivra_desktop_lib::router

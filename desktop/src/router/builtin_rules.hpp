#pragma once

#include <string_view>
#include <vector>

#include "router/destination_rule.hpp"

namespace quivra_desktop_lib::router {

// The five built-in rules, in the order the status shows them. Their identifiers are the
// product's own on every platform, so the status reads the same everywhere.
[[nodiscard]] std::vector<DestinationRule> default_rules();

// Whether a canonical identifier is on the fixed list of trusted local applications (the tokens
// of the two built-in passthrough rules and the PDF viewers). User rules never change it.
[[nodiscard]] bool is_in_trusted_local_list(std::string_view canonical) noexcept;

}  // namespace quivra_desktop_lib::router

#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quivra_core/engine.hpp"
#include "support/utf8.hpp"

// Small text helpers shared by the clipboard paths that record captures and word their summaries.
namespace quivra_desktop_lib::clipboard {

// Milliseconds with two decimals ("0.00", "12.35") from whole microseconds.
[[nodiscard]] std::string format_milliseconds(std::uint64_t elapsed_us);

// The distinct kinds of `spans`, in order of first appearance.
[[nodiscard]] std::vector<std::string> distinct_kinds(
    std::span<const quivra_core::RedactionSpan> spans);

// Blank as the clipboard reads judge it too.
using support::is_blank;

}  // namespace quivra_desktop_lib::clipboard

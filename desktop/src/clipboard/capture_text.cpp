/*
 * Two helpers for clipboard summaries and history entries: one renders whole microseconds as
 * milliseconds with two decimals, the other lists the redaction span kinds once each, in
 * first-seen order.
 */
#include "clipboard/capture_text.hpp"

#include <algorithm>
#include <cstdio>

namespace quivra_desktop_lib::clipboard {

std::string format_milliseconds(std::uint64_t elapsed_us) {
  char buffer[32];
  const int length =
      std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(elapsed_us) / 1000.0);
  // snprintf returns a negative value on an encoding error, and that gives an empty string here;
  // for example, 1500 us gives "1.50".
  return std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::vector<std::string> distinct_kinds(std::span<const quivra_core::RedactionSpan> spans) {
  std::vector<std::string> kinds;
  for (const quivra_core::RedactionSpan& span : spans) {
    // A handful of kinds at most, so a linear look-up is cheapest.
    if (std::find(kinds.begin(), kinds.end(), span.kind()) == kinds.end()) {
      kinds.emplace_back(span.kind());
    }
  }
  return kinds;
}

}  // namespace quivra_desktop_lib::clipboard

#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quivra_core::vault {

// A byte range [start, end) of a reply in which a restored value could leave the machine: a link
// target, a reference definition, a mark-up tag, a style URL or a bare URL.
struct LinkContext {
  std::size_t start;
  std::size_t end;
};

// Every link context of `text`, found in one left-to-right pass; the ranges are non-empty, do not
// overlap and come ordered by start. Any bytes are accepted; the cost is linear in the length.
[[nodiscard]] std::vector<LinkContext> find_link_contexts(std::string_view text);

// The next occurrence of a fixed needle at or after a position, for callers whose positions only
// move forward. Remembers the last answer, so a whole left-to-right walk searches each byte once.
class ForwardFinder {
 public:
  ForwardFinder(std::string_view text, std::string_view needle) : text_(text), needle_(needle) {}

  // First occurrence at or after `from` (npos if none); `from` must not decrease between calls.
  [[nodiscard]] std::size_t at_or_after(std::size_t from) {
    if (!searched_ || (found_ != std::string_view::npos && found_ < from)) {
      found_ = text_.find(needle_, from);
      searched_ = true;
    }
    return found_;
  }

 private:
  std::string_view text_;
  std::string_view needle_;
  std::size_t found_ = 0;
  bool searched_ = false;
};

}  // namespace quivra_core::vault

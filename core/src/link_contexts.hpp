#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "byte_search.hpp"

namespace quivra_core::vault {

// A byte range [start, end) of a reply in which a restored value could leave the machine: a link
// target, a reference definition, a mark-up tag, a style URL or a bare URL.
struct LinkContext {
  std::size_t start;
  std::size_t end;
};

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

// Walks the "[" of a text left to right and finds its link contexts on the way, so that one
// search serves both: a rehydration asks for each "[" in turn and, for the placeholders among
// them, whether a context holds it. Contexts are looked for only from the first such question
// on and only as far as the "["s go (or on request to the end), and none are kept in a list. Any
// bytes are accepted; a whole walk costs time linear in the length.
class LinkContextScanner {
 public:
  // `found`, when given, receives every context as it is found.
  explicit LinkContextScanner(std::string_view text, std::vector<LinkContext>* found = nullptr)
      : text_(text),
        found_(found),
        line_feed_(text, "\n"),
        open_brackets_(text, {'['}),
        other_triggers_(text, {'<', '/', ':', '('}) {}

  // The first "[" at or after `from`, or npos. `from` must not decrease between calls.
  [[nodiscard]] std::size_t next_open_bracket(std::size_t from);
  // True when a link context holds `open`, the last "[" returned.
  [[nodiscard]] bool in_link_context(std::size_t open);
  // Finds every context that is left, up to the end of the text.
  void find_remaining_contexts();

 private:
  // Finds the contexts up to the "[" at `open` that the walk has passed without looking for
  // them, with a search for "[" of its own; from then on the walk looks for them as it goes.
  void start_finding_contexts();
  // Finds the contexts that start up to the "[" at `open`.
  void find_contexts_through(std::size_t open);
  // Finds the contexts that start before `limit`, which is at most the next "[".
  void find_contexts_before(std::size_t limit);
  // Tries the positions from `next_` up to the trigger byte at `hit` where a context can start;
  // true when one does.
  bool try_starts_up_to(std::size_t hit);
  // True when a context starts at `p` (npos never starts one); it becomes the current one.
  bool try_start(std::size_t p);

  std::string_view text_;
  std::vector<LinkContext>* found_;
  ForwardFinder line_feed_;
  // A context starts at a "[", "<" or "/", at the "]" before a "(", at the "u" of "url(" or at
  // the first letter of a scheme, whose ":" follows within ten bytes. So between two of these
  // five bytes a context can start only at the few places they determine.
  NextOfBytes<1> open_brackets_;
  NextOfBytes<4> other_triggers_;
  // Every "[" before this position has been walked.
  std::size_t walked_ = 0;
  bool finding_contexts_ = false;
  // Where the search for the next context goes on.
  std::size_t next_ = 0;
  LinkContext current_{0, 0};
  bool has_current_ = false;
};

// Every link context of `text`, found in one left-to-right pass; the ranges are non-empty, do not
// overlap and come ordered by start. Any bytes are accepted; the cost is linear in the length.
[[nodiscard]] std::vector<LinkContext> find_link_contexts(std::string_view text);

// The same contexts found by trying every byte in turn, without jumping ahead: the plain walk the
// scanner must agree with, kept for tests.
[[nodiscard]] std::vector<LinkContext> find_link_contexts_byte_by_byte(std::string_view text);

}  // namespace quivra_core::vault

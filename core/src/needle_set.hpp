#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace quivra_core {

// Many fixed needles searched in one pass over a text, where one search per needle would read
// the text once for each (200 gazetteer terms over 512 KB). Needles of four bytes or more are
// found by a window that jumps ahead on a table of three-byte blocks and is checked against a
// hashed table of first four bytes; shorter ones by a search of their own.
// The needles are borrowed and must outlive the set.
class NeedleSet {
 public:
  explicit NeedleSet(std::span<const std::string_view> needles);

  // Every occurrence of every needle as (needle index, position), grouped by needle in index
  // order and left to right within a needle. Each needle's occurrences are what repeated
  // searches give when each starts where the previous occurrence ends (they never overlap). An
  // empty needle has none.
  [[nodiscard]] std::vector<std::pair<std::uint32_t, std::size_t>> find_all(
      std::string_view text) const;
  // True when some needle occurs in `text`.
  [[nodiscard]] bool any_in(std::string_view text) const;

 private:
  // Visits candidate positions of long needles in text order; `visit(needle, pos)` returns false
  // to stop.
  template <class Visit>
  void scan_long(std::string_view text, Visit&& visit) const;

  std::span<const std::string_view> needles_;
  // Bit per hash of a four-byte prefix, then (prefix, needle) pairs sorted by prefix.
  std::vector<std::uint64_t> filter_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> by_prefix_;
  // The shortest needle of four bytes or more, and by hash of a three-byte block how far the
  // search window may move when it ends in that block.
  std::size_t min_length_ = std::string_view::npos;
  std::vector<std::uint8_t> shift_;
  std::vector<std::uint32_t> short_needles_;
};

}  // namespace quivra_core

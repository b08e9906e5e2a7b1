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
// found from samples: a three-byte block read every few bytes, looked up in a table of the
// offsets at which it occurs in the needles; only starts that two neighbouring samples agree on
// are compared. Shorter needles get a search of their own.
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
  // True when one pass of the set is expected to read less than one byte search per needle: few
  // needles, or short ones that make the samples dense, favour the searches.
  [[nodiscard]] bool beats_one_search_per_needle() const noexcept;

 private:
  // Visits candidate positions of long needles in text order; `visit(needle, pos)` returns false
  // to stop.
  template <class Visit>
  void scan_long(std::string_view text, Visit&& visit) const;
  // Visits the long needles that occur at `pos`; false when a visit asked to stop.
  template <class Visit>
  bool visit_at(std::string_view text, std::size_t pos, Visit& visit) const;

  std::span<const std::string_view> needles_;
  // (first four bytes, needle) of every long needle, sorted.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> by_prefix_;
  // The shortest long needle, the distance between samples (at most half of what fits in it, so
  // every occurrence holds two samples), and by hash of a three-byte block a bit for each offset
  // below twice that distance at which some long needle holds the block.
  std::size_t min_length_ = std::string_view::npos;
  std::size_t stride_ = 0;
  std::vector<std::uint16_t> offsets_;
  std::vector<std::uint32_t> short_needles_;
};

}  // namespace quivra_core

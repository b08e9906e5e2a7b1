#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>

#include "pipeline_stages.hpp"

namespace quivra_core::pipeline {
namespace {

// Findings from this priority up may displace accepted findings they strictly contain.
constexpr std::uint8_t kDisplacingPriority = 90;

using Indices = std::vector<std::uint32_t>;

// Sorts candidate indices by `key(index)`, keeping the order of equal keys: one byte of the key
// per pass from the lowest, only over the bytes in which the keys differ. Linear, and unlike
// comparing thousands of unrelated keys it leaves the processor no branch to mispredict. Input
// already in order (a text with one kind of finding) is left as it is. `buffer` holds at least as
// many indices as `items`.
template <class Key>
void stable_radix_sort(std::span<std::uint32_t> items, std::span<std::uint32_t> buffer, Key key) {
  std::uint64_t lowest = ~std::uint64_t{0};
  std::uint64_t highest = 0;
  std::uint64_t previous = 0;
  bool sorted = true;
  for (const std::uint32_t i : items) {
    const std::uint64_t k = key(i);
    sorted = sorted && previous <= k;
    previous = k;
    lowest = std::min(lowest, k);
    highest = std::max(highest, k);
  }
  if (sorted) return;
  // The bytes above the highest one in which two keys differ are the same in every key.
  const unsigned digits = static_cast<unsigned>((71 - std::countl_zero(lowest ^ highest)) / 8);
  std::span<std::uint32_t> from = items;
  std::span<std::uint32_t> to = buffer.first(items.size());
  for (unsigned d = 0; d < digits; ++d) {
    std::array<std::size_t, 257> next{};
    for (const std::uint32_t i : from) ++next[((key(i) >> (8 * d)) & 0xff) + 1];
    if (std::ranges::find(next, items.size()) != next.end()) continue;
    std::partial_sum(next.begin(), next.end(), next.begin());
    for (const std::uint32_t i : from) to[next[(key(i) >> (8 * d)) & 0xff]++] = i;
    std::swap(from, to);
  }
  if (from.data() != items.data()) std::ranges::copy(from, items.begin());
}

// A set of positions in [base, base + size) as bits, with a summary bit per word telling whether
// the word has any bit set, so that asking about a long range reads a word per 4096 positions.
class PositionBits {
 public:
  // Covers [base, base + size) with every bit clear.
  void reset(std::size_t base, std::size_t size) {
    base_ = base;
    words_.assign(size / 64 + 1, 0);
    summary_.assign(words_.size() / 64 + 1, 0);
  }

  [[nodiscard]] bool test(std::size_t p) const noexcept {
    const std::size_t bit = p - base_;
    return (words_[bit / 64] >> (bit % 64) & 1) != 0;
  }

  // True when a position of [s, e) is in the set.
  [[nodiscard]] bool any(std::size_t s, std::size_t e) const noexcept {
    if (s >= e) return false;
    const std::size_t first = (s - base_) / 64;
    const std::size_t last = (e - 1 - base_) / 64;
    const std::uint64_t head = ~std::uint64_t{0} << ((s - base_) % 64);
    const std::uint64_t tail = ~std::uint64_t{0} >> (63 - (e - 1 - base_) % 64);
    if (first == last) return (words_[first] & head & tail) != 0;
    if ((words_[first] & head) != 0 || (words_[last] & tail) != 0) return true;
    return any_word(first + 1, last);
  }

  // The first position of the set in [s, e), or e.
  [[nodiscard]] std::size_t next(std::size_t s, std::size_t e) const noexcept {
    for (std::size_t p = s; p < e;) {
      const std::size_t bit = p - base_;
      const std::uint64_t word = words_[bit / 64] >> (bit % 64);
      if (word != 0) return std::min(e, p + static_cast<std::size_t>(std::countr_zero(word)));
      p += 64 - bit % 64;
    }
    return e;
  }

  void set(std::size_t s, std::size_t e) noexcept {
    for_each_word(s, e, [&](std::size_t w, std::uint64_t mask) {
      words_[w] |= mask;
      summary_[w / 64] |= std::uint64_t{1} << (w % 64);
    });
  }

  void clear(std::size_t s, std::size_t e) noexcept {
    for_each_word(s, e, [&](std::size_t w, std::uint64_t mask) {
      words_[w] &= ~mask;
      if (words_[w] == 0) summary_[w / 64] &= ~(std::uint64_t{1} << (w % 64));
    });
  }

 private:
  // Calls `visit(word, mask)` for the words holding [s, e) (s < e), with the mask of its bits.
  template <class Visit>
  void for_each_word(std::size_t s, std::size_t e, Visit&& visit) noexcept {
    std::size_t bit = s - base_;
    const std::size_t end = e - base_;
    while (bit < end) {
      const std::size_t in_word = bit % 64;
      const std::size_t count = std::min<std::size_t>(64 - in_word, end - bit);
      const std::uint64_t mask =
          (count == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << count) - 1)) << in_word;
      visit(bit / 64, mask);
      bit += count;
    }
  }

  // True when a word of [first, last) has a bit set.
  [[nodiscard]] bool any_word(std::size_t first, std::size_t last) const noexcept {
    for (std::size_t w = first; w < last;) {
      const std::uint64_t word = summary_[w / 64] >> (w % 64);
      if (word != 0) return w + static_cast<std::size_t>(std::countr_zero(word)) < last;
      w += 64 - w % 64;
    }
    return false;
  }

  std::size_t base_ = 0;
  std::vector<std::uint64_t> words_;
  std::vector<std::uint64_t> summary_;
};

// The indices of every candidate with a non-empty range, by start and then in creation order. An
// empty range would share its start with an accepted neighbour; it hides nothing anyway.
Indices indices_by_start(const CandidateList& candidates, Indices& buffer) {
  Indices order;
  order.reserve(candidates.size());
  bool sorted = true;
  std::size_t previous = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    if (c.start >= c.end) continue;
    sorted = sorted && previous <= c.start;
    previous = c.start;
    order.push_back(static_cast<std::uint32_t>(i));
  }
  // Findings of one kind come in order already and need no room to be sorted in.
  if (!sorted) {
    buffer.resize(order.size());
    stable_radix_sort(order, buffer, [&](std::uint32_t i) { return candidates[i].start; });
  }
  return order;
}

// Statute citations stay readable: low-priority findings may not touch them, and no finding may
// hide inside one. Removes the shielded candidates, keeping the order.
void drop_shielded(Indices& order, std::span<const ByteRange> statutes,
                   const CandidateList& candidates) {
  auto statute = statutes.begin();
  auto kept = order.begin();
  for (const std::uint32_t i : order) {
    const Candidate& c = candidates[i];
    // The ranges are disjoint and in order, and the starts rise, so the first range ending after
    // the start only moves forward; it is the only one that can overlap the candidate from the
    // left or contain it.
    while (statute != statutes.end() && statute->end <= c.start) ++statute;
    const bool touches = statute != statutes.end() && statute->start < c.end;
    const bool shielded = touches && (c.priority < kDisplacingPriority ||
                                      (statute->start <= c.start && c.end <= statute->end));
    if (!shielded) *kept++ = i;
  }
  order.erase(kept, order.end());
}

// Resolves the clusters of overlapping candidates: in rank order (priority, then length,
// descending; then start and creation order), each is accepted if it overlaps nothing accepted,
// or if it may displace and strictly contains all it overlaps. The accepted ranges of a cluster are
// disjoint, so they are kept as two sets of positions: the covered ones and the starts.
class ClusterResolver {
 public:
  ClusterResolver(CandidateList& candidates, Indices& buffer)
      : candidates_(candidates), buffer_(buffer) {}

  // Resolves the cluster order[first, last), whose ranges lie within [low, high), and writes its
  // accepted indices in start order from order[written] on (written <= first); returns where the
  // writing stopped.
  std::size_t resolve(Indices& order, std::size_t first, std::size_t last, std::size_t low,
                      std::size_t high, std::size_t written) {
    const std::size_t n = last - first;
    if (buffer_.size() < 2 * n) buffer_.resize(2 * n);
    const std::span<std::uint32_t> ranked(buffer_.data(), n);
    std::copy(order.begin() + static_cast<std::ptrdiff_t>(first),
              order.begin() + static_cast<std::ptrdiff_t>(last), ranked.begin());
    // The cluster is in start and creation order already, so a stable sort by priority and length
    // gives the whole ranking.
    const auto rank_key = [&](std::uint32_t i) {
      constexpr std::uint64_t kLengthMask = (std::uint64_t{1} << 56) - 1;
      const Candidate& c = candidates_[i];
      const std::uint64_t length = std::min<std::uint64_t>(c.end - c.start, kLengthMask);
      return std::uint64_t{255U - c.priority} << 56 | (kLengthMask - length);
    };
    // Most clusters are a few findings of one range; sorting those by insertion costs less than
    // setting up the passes of the radix sort.
    constexpr std::size_t kSmallCluster = 32;
    if (n <= kSmallCluster) {
      for (std::size_t k = 1; k < n; ++k) {
        const std::uint32_t moving = ranked[k];
        const std::uint64_t key = rank_key(moving);
        std::size_t at = k;
        for (; at > 0 && rank_key(ranked[at - 1]) > key; --at) ranked[at] = ranked[at - 1];
        ranked[at] = moving;
      }
    } else {
      stable_radix_sort(ranked, std::span(buffer_).subspan(n, n), rank_key);
    }
    // One more position, so the end of a range can always be asked about.
    covered_.reset(low, high - low + 1);
    starts_.reset(low, high - low + 1);
    const std::span<const std::uint32_t> members(order.data() + first, n);
    for (const std::uint32_t i : ranked) consider(i, members);
    for (const std::uint32_t i : members) {
      if (candidates_[i].accepted) {
        candidates_[i].accepted = false;
        order[written++] = i;
      }
    }
    return written;
  }

 private:
  void consider(std::uint32_t i, std::span<const std::uint32_t> members) {
    Candidate& c = candidates_[i];
    const std::size_t s = c.start;
    const std::size_t e = c.end;
    if (covered_.any(s, e)) {
      if (c.priority < kDisplacingPriority) return;
      // An accepted range that reaches over either end is not contained.
      if (covered_.test(s) && !starts_.test(s)) return;
      if (covered_.test(e) && !starts_.test(e)) return;
      // One accepted range of the very same length is not strictly contained.
      if (starts_.test(s) && !starts_.any(s + 1, e) && covered_.test(e - 1)) return;
      for (std::size_t p = starts_.next(s, e); p < e; p = starts_.next(p + 1, e)) {
        Candidate& displaced = candidates_[accepted_at(p, members)];
        displaced.accepted = false;
        covered_.clear(displaced.start, displaced.end);
        starts_.clear(p, p + 1);
      }
    }
    c.accepted = true;
    covered_.set(s, e);
    starts_.set(s, s + 1);
  }

  // The accepted member that starts at `p`; `members` are in start order.
  [[nodiscard]] std::uint32_t accepted_at(std::size_t p,
                                          std::span<const std::uint32_t> members) const {
    auto it = std::lower_bound(
        members.begin(), members.end(), p,
        [&](std::uint32_t i, std::size_t pos) { return candidates_[i].start < pos; });
    while (!candidates_[*it].accepted) ++it;
    return *it;
  }

  CandidateList& candidates_;
  Indices& buffer_;
  PositionBits covered_;
  PositionBits starts_;
};

}  // namespace

std::vector<std::uint32_t> resolve_candidates(CandidateList& candidates,
                                              std::span<const ByteRange> statutes) {
  Indices buffer;
  Indices order = indices_by_start(candidates, buffer);
  drop_shielded(order, statutes, candidates);

  // A finding is only ever judged against, and only ever displaces, accepted findings it
  // overlaps, so the outcome inside a cluster of candidates linked by overlaps depends on its
  // members alone. Most findings overlap nothing and are accepted as they come.
  ClusterResolver resolver(candidates, buffer);
  std::size_t written = 0;
  for (std::size_t first = 0; first < order.size();) {
    // Candidates by start are linked as long as each starts before the furthest end so far.
    // Touching ranges do not overlap.
    const std::size_t low = candidates[order[first]].start;
    std::size_t reach = candidates[order[first]].end;
    std::size_t last = first + 1;
    for (; last < order.size() && candidates[order[last]].start < reach; ++last) {
      reach = std::max(reach, candidates[order[last]].end);
    }
    if (last == first + 1) {
      order[written++] = order[first];
    } else {
      written = resolver.resolve(order, first, last, low, reach, written);
    }
    first = last;
  }
  order.resize(written);
  return order;
}

}  // namespace quivra_core::pipeline

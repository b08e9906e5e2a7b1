#include <algorithm>
#include <iterator>
#include <map>
#include <memory_resource>
#include <utility>

#include "pipeline_stages.hpp"

namespace quivra_core::pipeline {
namespace {

// Findings from this priority up may displace accepted findings they strictly contain.
constexpr std::uint8_t kDisplacingPriority = 90;

// Accepted candidates by start. They never overlap one another, so their ends rise with their
// starts and at most one candidate that starts before a position can reach past it. The nodes
// come from one arena per resolution instead of one heap allocation each.
using AcceptedByStart = std::pmr::map<std::size_t, std::size_t>;

// Wipes the candidate's real text and frees its buffers.
void release(Candidate& candidate) noexcept {
  // Moving out leaves the candidate an empty string; the moved value wipes as it goes.
  { const SecretString dropped = std::move(candidate.value); }
  candidate.canonical_key.reset();
  candidate.replacement.reset();
}

// Statute citations stay readable: low-priority findings may not touch them, and no finding may
// hide inside one.
bool shielded_by_statute(const Candidate& c, std::span<const ByteRange> statutes) {
  // The ranges are disjoint and in order, so the first one ending after `start` is the only one
  // that can overlap the candidate from the left or contain it.
  const auto it = std::partition_point(statutes.begin(), statutes.end(),
                                       [&](const ByteRange& r) { return r.end <= c.start; });
  if (it == statutes.end() || it->start >= c.end) return false;
  if (c.priority < kDisplacingPriority) return true;
  return it->start <= c.start && c.end <= it->end;
}

// The accepted candidates overlapping [start, end), as a range of the map. `hint` is the last
// candidate accepted: detectors report in text order, so a new candidate usually lies just after
// it, and then no search of the map is needed.
std::pair<AcceptedByStart::iterator, AcceptedByStart::iterator> overlapping(
    AcceptedByStart& accepted, const CandidateList& candidates, std::size_t start, std::size_t end,
    AcceptedByStart::iterator hint) {
  if (hint != accepted.end() && hint->first < start) {
    const auto after = std::next(hint);
    if (after == accepted.end() || after->first >= start) {
      // `after` is the first accepted candidate starting at or after `start`.
      const auto first = candidates[hint->second].end > start ? hint : after;
      const auto last =
          after == accepted.end() || after->first >= end ? after : accepted.lower_bound(end);
      return {first, last};
    }
  }
  auto first = accepted.lower_bound(start);
  if (first != accepted.begin()) {
    const auto before = std::prev(first);
    if (candidates[before->second].end > start) first = before;
  }
  return {first, accepted.lower_bound(end)};
}

// True when `c` covers every overlapped candidate and is strictly longer than each of them.
bool strictly_contains_all(const Candidate& c, const CandidateList& candidates,
                           AcceptedByStart::iterator first, AcceptedByStart::iterator last) {
  const Candidate& leftmost = candidates[first->second];
  const Candidate& rightmost = candidates[std::prev(last)->second];
  if (leftmost.start < c.start || rightmost.end > c.end) return false;
  // Between the two ends everything is covered; only a single overlapped candidate can be as
  // long as `c`, by having the very same range.
  return !(leftmost.start == c.start && leftmost.end == c.end);
}

// Candidate indices by priority (descending), length (descending), start, then creation order,
// which makes the sort stable. The keys are copied out once so the sort touches no candidate.
std::vector<std::size_t> ranking_order(const CandidateList& candidates) {
  struct RankKey {
    std::uint8_t priority;
    std::size_t length;
    std::size_t start;
    std::size_t index;
  };
  std::vector<RankKey> keys;
  keys.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    keys.push_back({c.priority, c.end - c.start, c.start, i});
  }
  std::sort(keys.begin(), keys.end(), [](const RankKey& x, const RankKey& y) {
    if (x.priority != y.priority) return x.priority > y.priority;
    if (x.length != y.length) return x.length > y.length;
    if (x.start != y.start) return x.start < y.start;
    return x.index < y.index;
  });
  std::vector<std::size_t> order;
  order.reserve(keys.size());
  for (const RankKey& key : keys) order.push_back(key.index);
  return order;
}

}  // namespace

std::vector<std::size_t> resolve_candidates(CandidateList& candidates,
                                            std::span<const ByteRange> statutes) {
  std::pmr::unsynchronized_pool_resource arena;
  AcceptedByStart accepted(&arena);
  auto hint = accepted.end();
  for (const std::size_t index : ranking_order(candidates)) {
    Candidate& c = candidates[index];
    // An empty range would share its start with an accepted neighbour; it hides nothing anyway.
    if (c.start >= c.end || shielded_by_statute(c, statutes)) {
      release(c);
      continue;
    }
    const auto [first, last] = overlapping(accepted, candidates, c.start, c.end, hint);
    if (first == last) {
      hint = accepted.emplace_hint(last, c.start, index);
      continue;
    }
    if (c.priority < kDisplacingPriority || !strictly_contains_all(c, candidates, first, last)) {
      release(c);
      continue;
    }
    for (auto it = first; it != last; ++it) release(candidates[it->second]);
    const auto after = accepted.erase(first, last);
    hint = accepted.emplace_hint(after, c.start, index);
  }
  std::vector<std::size_t> in_text_order;
  in_text_order.reserve(accepted.size());
  for (const auto& [start, index] : accepted) in_text_order.push_back(index);
  return in_text_order;
}

}  // namespace quivra_core::pipeline

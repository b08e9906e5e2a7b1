#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <memory_resource>
#include <numeric>
#include <utility>

#include "pipeline_stages.hpp"

namespace quivra_core::pipeline {
namespace {

// Findings from this priority up may displace accepted findings they strictly contain.
constexpr std::uint8_t kDisplacingPriority = 90;

// What the resolution reads of a candidate, copied out once so that sorting and sweeping never
// touch the large candidate records.
struct Proposal {
  std::size_t start;
  std::size_t end;
  std::size_t index;
  std::uint8_t priority;
};

// Accepted proposals of one cluster by start. They never overlap one another, so their ends rise
// with their starts and at most one proposal that starts before a position can reach past it. The
// nodes come from one arena per resolution instead of one heap allocation each.
using AcceptedByStart = std::pmr::map<std::size_t, const Proposal*>;

// Wipes the candidate's real text and frees its buffers.
void release(Candidate& candidate) noexcept {
  // Moving out leaves the candidate an empty string; the moved value wipes as it goes.
  { const SecretString dropped = std::move(candidate.value); }
  candidate.canonical_key.reset();
  candidate.replacement.reset();
}

// Sorts by start, one byte of it per pass from the lowest, each pass keeping the order of the one
// before. Linear, and unlike comparing thousands of unrelated starts it leaves the processor no
// branch to mispredict.
void sort_by_start(std::vector<Proposal>& proposals) {
  std::size_t largest = 0;
  for (const Proposal& p : proposals) largest = std::max(largest, p.start);
  std::vector<Proposal> sorted(proposals.size());
  for (unsigned shift = 0; shift < 64 && (largest >> shift) != 0; shift += 8) {
    std::array<std::size_t, 257> next{};
    for (const Proposal& p : proposals) ++next[((p.start >> shift) & 0xff) + 1];
    std::partial_sum(next.begin(), next.end(), next.begin());
    for (const Proposal& p : proposals) sorted[next[(p.start >> shift) & 0xff]++] = p;
    proposals.swap(sorted);
  }
}

// The proposals of every candidate with a non-empty range, by start. An empty range would share
// its start with an accepted neighbour; it hides nothing anyway, so it is released here.
std::vector<Proposal> proposals_by_start(CandidateList& candidates) {
  std::vector<Proposal> proposals;
  proposals.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    Candidate& c = candidates[i];
    if (c.start < c.end) {
      proposals.push_back({c.start, c.end, i, c.priority});
    } else {
      release(c);
    }
  }
  sort_by_start(proposals);
  return proposals;
}

// Statute citations stay readable: low-priority findings may not touch them, and no finding may
// hide inside one. Releases the shielded candidates and removes their proposals, keeping the order.
void drop_shielded(std::vector<Proposal>& proposals, std::span<const ByteRange> statutes,
                   CandidateList& candidates) {
  auto statute = statutes.begin();
  auto kept = proposals.begin();
  for (const Proposal& p : proposals) {
    // The ranges are disjoint and in order, and the starts rise, so the first range ending after
    // the start only moves forward; it is the only one that can overlap the proposal from the left
    // or contain it.
    while (statute != statutes.end() && statute->end <= p.start) ++statute;
    const bool touches = statute != statutes.end() && statute->start < p.end;
    const bool shielded = touches && (p.priority < kDisplacingPriority ||
                                      (statute->start <= p.start && p.end <= statute->end));
    if (shielded) {
      release(candidates[p.index]);
    } else {
      *kept++ = p;
    }
  }
  proposals.erase(kept, proposals.end());
}

// Ranking: priority (descending), length (descending), start, then creation order, which makes
// the order total and so the sort stable.
bool ranks_before(const Proposal& x, const Proposal& y) {
  if (x.priority != y.priority) return x.priority > y.priority;
  const std::size_t x_length = x.end - x.start;
  const std::size_t y_length = y.end - y.start;
  if (x_length != y_length) return x_length > y_length;
  if (x.start != y.start) return x.start < y.start;
  return x.index < y.index;
}

// The accepted proposals overlapping `p`, as a range of the map.
std::pair<AcceptedByStart::iterator, AcceptedByStart::iterator> overlapping(
    AcceptedByStart& accepted, const Proposal& p) {
  auto first = accepted.lower_bound(p.start);
  if (first != accepted.begin() && std::prev(first)->second->end > p.start) --first;
  return {first, accepted.lower_bound(p.end)};
}

// True when `p` covers every overlapped proposal and is strictly longer than each of them.
bool strictly_contains_all(const Proposal& p, AcceptedByStart::iterator first,
                           AcceptedByStart::iterator last) {
  const Proposal& leftmost = *first->second;
  const Proposal& rightmost = *std::prev(last)->second;
  if (leftmost.start < p.start || rightmost.end > p.end) return false;
  // Between the two ends everything is covered; only a single overlapped proposal can be as long
  // as `p`, by having the very same range.
  return !(leftmost.start == p.start && leftmost.end == p.end);
}

// Takes the proposals of one cluster in rank order: each is accepted if it overlaps nothing
// accepted, or if it may displace and strictly contains all it overlaps. Appends the accepted
// candidates in start order and releases the rest.
void resolve_cluster(std::span<Proposal> cluster, CandidateList& candidates,
                     AcceptedByStart& accepted, std::vector<std::size_t>& in_text_order) {
  std::sort(cluster.begin(), cluster.end(), ranks_before);
  accepted.clear();
  for (const Proposal& p : cluster) {
    const auto [first, last] = overlapping(accepted, p);
    if (first == last) {
      accepted.emplace_hint(last, p.start, &p);
      continue;
    }
    if (p.priority < kDisplacingPriority || !strictly_contains_all(p, first, last)) {
      release(candidates[p.index]);
      continue;
    }
    for (auto it = first; it != last; ++it) release(candidates[it->second->index]);
    const auto after = accepted.erase(first, last);
    accepted.emplace_hint(after, p.start, &p);
  }
  for (const auto& [start, p] : accepted) in_text_order.push_back(p->index);
}

// The end of the cluster that begins at `first`: proposals by start are linked as long as each
// starts before the furthest end so far. Touching ranges do not overlap.
std::vector<Proposal>::iterator cluster_end(std::vector<Proposal>::iterator first,
                                            std::vector<Proposal>::iterator last) {
  std::size_t reach = first->end;
  for (++first; first != last && first->start < reach; ++first) {
    reach = std::max(reach, first->end);
  }
  return first;
}

}  // namespace

std::vector<std::size_t> resolve_candidates(CandidateList& candidates,
                                            std::span<const ByteRange> statutes) {
  std::vector<Proposal> proposals = proposals_by_start(candidates);
  drop_shielded(proposals, statutes, candidates);

  // A finding is only ever judged against, and only ever displaces, accepted findings it
  // overlaps, so the outcome inside a cluster of proposals linked by overlaps depends on its
  // members alone. Most findings overlap nothing and are accepted as they come.
  std::pmr::unsynchronized_pool_resource arena;
  AcceptedByStart accepted(&arena);
  std::vector<std::size_t> in_text_order;
  in_text_order.reserve(proposals.size());
  for (auto first = proposals.begin(); first != proposals.end();) {
    const auto last = cluster_end(first, proposals.end());
    if (last == std::next(first)) {
      in_text_order.push_back(first->index);
    } else {
      resolve_cluster({first, last}, candidates, accepted, in_text_order);
    }
    first = last;
  }
  return in_text_order;
}

}  // namespace quivra_core::pipeline

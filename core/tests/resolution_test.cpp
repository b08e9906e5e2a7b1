/*
 * Tests how the pipeline resolves overlapping candidate findings, in two ways. A table of small
 * proposal sets states which labels must survive. A random run checks that resolve_candidates
 * returns exactly the indices of resolve_plainly, a direct statement of the rules. Each proposal
 * enters a CandidateList through add, and resolve_candidates answers with indices into that list,
 * which the table test maps back to labels. Statutes are byte ranges that keep proposals out, with
 * a stricter test at priority 90 and above.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline_stages.hpp"

namespace quivra_core::pipeline {
namespace {

// Priority is checked against 90 by the rules; start and end form a half-open byte range, so equal
// offsets make an empty proposal.
struct Proposal {
  const char* label;
  std::uint8_t priority;
  std::size_t start;
  std::size_t end;
};

// accepted lists the surviving labels by ascending start, so a survivor at 0..3 comes before one
// at 5..25 whatever their creation order.
struct ResolutionCase {
  const char* name;
  std::vector<Proposal> proposals;
  std::vector<ByteRange> statutes;
  std::vector<std::string> accepted;
};

TEST(Resolution, OverlapsStatutesAndDisplacement) {
  // Worked trace of displaced_stay_gone: ranked by priority the order is a, b, c. a is accepted; b
  // (96, 5..25) strictly contains a and is at least 90, so it replaces a; c (0..3) overlaps
  // nothing and is kept. Sorted by start this gives c, b, and a never returns.
  const ResolutionCase cases[] = {
      {"wider_lower_priority_displaces", {{"a", 100, 10, 20}, {"b", 96, 5, 25}}, {}, {"b"}},
      {"same_range_does_not_displace", {{"a", 100, 10, 20}, {"b", 96, 10, 20}}, {}, {"a"}},
      {"partial_overlap_does_not_displace", {{"a", 100, 10, 20}, {"b", 96, 15, 25}}, {}, {"a"}},
      {"below_ninety_never_displaces", {{"a", 100, 10, 20}, {"b", 88, 5, 25}}, {}, {"a"}},
      {"ninety_displaces", {{"a", 100, 10, 20}, {"b", 90, 10, 21}}, {}, {"b"}},
      {"displaces_every_contained",
       {{"a", 100, 6, 8}, {"b", 100, 12, 14}, {"c", 92, 5, 25}},
       {},
       {"c"}},
      {"must_contain_every_overlapped",
       {{"a", 100, 6, 8}, {"b", 100, 22, 30}, {"c", 92, 5, 25}},
       {},
       {"a", "b"}},
      {"displaced_stay_gone",
       {{"a", 100, 10, 20}, {"b", 96, 5, 25}, {"c", 80, 0, 3}},
       {},
       {"c", "b"}},
      {"same_range_first_created_wins", {{"a", 90, 0, 5}, {"b", 90, 0, 5}}, {}, {"a"}},
      {"touching_ranges_both_kept", {{"a", 80, 5, 10}, {"b", 80, 0, 5}}, {}, {"b", "a"}},
      {"statute_shield",
       {{"low_overlap", 86, 18, 25},
        {"high_overlap", 92, 18, 25},
        {"high_inside", 92, 12, 16},
        {"adjacent", 50, 0, 10},
        {"whole_statute", 100, 10, 20}},
       {{10, 20}},
       {"adjacent", "high_overlap"}},
      {"second_statute_found",
       {{"inside_second", 96, 31, 33}, {"over_second", 60, 38, 45}, {"between", 60, 22, 28}},
       {{10, 20}, {30, 40}},
       {"between"}},
      {"touching_chain_all_kept",
       {{"b", 100, 5, 10}, {"c", 80, 10, 15}, {"a", 80, 0, 5}},
       {},
       {"a", "b", "c"}},
      {"dropped_link_takes_no_one_along",
       {{"a", 80, 0, 10}, {"link", 70, 8, 20}, {"c", 80, 18, 30}},
       {},
       {"a", "c"}},
      {"long_member_reaches_past_short_ones",
       {{"a", 80, 0, 30}, {"b", 80, 2, 4}, {"c", 80, 25, 28}},
       {},
       {"a"}},
      {"low_cover_loses_to_each_inner",
       {{"cover", 50, 0, 30},
        {"x", 86, 2, 6},
        {"y", 88, 10, 14},
        {"z", 84, 20, 24},
        {"after", 50, 30, 35}},
       {},
       {"x", "y", "z", "after"}},
      {"displaces_several_then_blocks",
       {{"a", 100, 2, 6},
        {"b", 98, 10, 14},
        {"c", 100, 20, 24},
        {"d", 92, 0, 30},
        {"e", 80, 28, 40},
        {"f", 80, 40, 45}},
       {},
       {"d", "f"}},
      {"nested_displacement_chain",
       {{"inner", 100, 10, 12}, {"middle", 96, 8, 14}, {"outer", 92, 5, 20}},
       {},
       {"outer"}},
      {"chain_stops_at_partial_overlap",
       {{"inner", 100, 10, 12}, {"middle", 96, 8, 14}, {"outer", 92, 5, 13}},
       {},
       {"middle"}},
      {"shielded_finding_links_nothing",
       {{"x", 80, 5, 10}, {"shielded", 86, 8, 22}, {"y", 80, 20, 25}},
       {{12, 15}},
       {"x", "y"}},
      {"empty_range_dropped", {{"empty", 100, 5, 5}, {"a", 80, 0, 10}}, {}, {"a"}},
      {"offsets_past_one_byte",
       {{"a", 80, 300, 310}, {"b", 80, 5, 10}, {"c", 80, 256, 260}, {"d", 80, 250, 257}},
       {},
       {"b", "d", "a"}},
  };
  for (const ResolutionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each proposal's label stands in its kind.
    std::vector<FindingLabels> labels;
    // Reserving first means no later emplace_back reallocates, so the reference handed to add for
    // an earlier label keeps pointing at its element.
    labels.reserve(c.proposals.size());
    CandidateList candidates;
    for (const Proposal& p : c.proposals) {
      candidates.add(p.start, p.end, labels.emplace_back(FindingLabels{p.label, "L3", "test"}),
                     p.priority);
    }
    std::vector<std::string> accepted;
    // Indices refer to the order of add, so candidates[index] recovers the proposal and kind() its
    // label.
    for (const std::uint32_t index : resolve_candidates(candidates, c.statutes)) {
      accepted.emplace_back(candidates[index].kind());
    }
    EXPECT_EQ(accepted, c.accepted);
  }
}

struct Proposed {
  std::size_t start;
  std::size_t end;
  std::uint8_t priority;
};

// The plain reading of the rules: rank every proposal, then take them in turn against the list of
// accepted ones. Returns the accepted proposals' indices by start.
std::vector<std::uint32_t> resolve_plainly(const std::vector<Proposed>& proposals,
                                           const std::vector<ByteRange>& statutes) {
  std::vector<std::uint32_t> ranked;
  for (std::uint32_t i = 0; i < proposals.size(); ++i) {
    // Empty and inverted ranges never enter the ranking, as empty_range_dropped expects for 5..5.
    if (proposals[i].start < proposals[i].end) ranked.push_back(i);
  }
  // Order is priority first, then longer range, then earlier start; a full tie needs the same
  // priority and range, and stable_sort then keeps creation order, so in
  // same_range_first_created_wins a beats b.
  std::stable_sort(ranked.begin(), ranked.end(), [&](std::uint32_t a, std::uint32_t b) {
    const Proposed& x = proposals[a];
    const Proposed& y = proposals[b];
    if (x.priority != y.priority) return x.priority > y.priority;
    // Both ranges are non-empty here, so the unsigned differences cannot wrap.
    if (x.end - x.start != y.end - y.start) return x.end - x.start > y.end - y.start;
    return x.start < y.start;
  });
  std::vector<std::uint32_t> accepted;
  for (const std::uint32_t i : ranked) {
    const Proposed& p = proposals[i];
    const bool shielded = std::any_of(statutes.begin(), statutes.end(), [&](const ByteRange& r) {
      // Below 90 any overlap with a statute drops the proposal; at 90 or above only full
      // containment does. With statute 10..20, low_overlap (86, 18..25) and high_inside (92,
      // 12..16) go, high_overlap (92, 18..25) stays, and adjacent (0..10) touches without
      // overlapping.
      return p.priority < 90 ? (p.start < r.end && p.end > r.start)
                             : (r.start <= p.start && p.end <= r.end);
    });
    if (shielded) continue;
    std::vector<std::uint32_t> overlapped;
    for (const std::uint32_t a : accepted) {
      // Half-open overlap: 0..5 and 5..10 share no byte, so touching proposals never conflict.
      if (p.start < proposals[a].end && proposals[a].start < p.end) overlapped.push_back(a);
    }
    const bool contains_all =
        p.priority >= 90 && std::all_of(overlapped.begin(), overlapped.end(), [&](std::uint32_t a) {
          const Proposed& q = proposals[a];
          // Each overlapped finding must lie inside p and be strictly shorter, so an equal range
          // never displaces and a partial overlap blocks p entirely.
          return p.start <= q.start && q.end <= p.end && p.end - p.start > q.end - q.start;
        });
    // A proposal that overlaps nothing is accepted at any priority; one that overlaps something
    // survives only by displacing every finding it overlaps.
    if (!overlapped.empty() && !contains_all) continue;
    // Each proposal is visited once, so a displaced one is never reconsidered.
    std::erase_if(accepted, [&](std::uint32_t a) {
      return std::find(overlapped.begin(), overlapped.end(), a) != overlapped.end();
    });
    accepted.push_back(i);
  }
  // Accepted ranges never overlap one another, so their starts are distinct and the unstable sort
  // still gives one order.
  std::sort(accepted.begin(), accepted.end(), [&](std::uint32_t a, std::uint32_t b) {
    return proposals[a].start < proposals[b].start;
  });
  return accepted;
}

// Random proposals crowded into a short text, so that clusters are large (also past the size
// sorted by insertion), displacements chain and statutes cut across them.
TEST(Resolution, AgreesWithThePlainReadingOnRandomProposals) {
  const FindingLabels labels{"PII", "L4", "test"};
  // Fixed seed, so every run checks the same 400 rounds.
  std::uint64_t state = 3;
  // A 64-bit linear congruential step; the high bits after the shift are used because the low bits
  // of such a generator cycle quickly.
  const auto next = [&state](std::uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % bound;
  };
  constexpr std::uint8_t kPriorities[] = {100, 98, 96, 94, 92, 91, 90, 88, 86, 84, 82, 75};
  for (int round = 0; round < 400; ++round) {
    const std::size_t text_size = 20 + next(300);
    // Every fourth round uses up to 199 proposals for large clusters; next may also return 0,
    // giving an empty list.
    std::vector<Proposed> proposals(next(round % 4 == 0 ? 200 : 40));
    for (Proposed& p : proposals) {
      p.start = next(text_size);
      // Lengths are mostly under 8 with an occasional long one up to 59, clamped to the text end;
      // a zero length yields an empty range.
      p.end = std::min(text_size, p.start + next(next(4) == 0 ? 60 : 8));
      // The priorities straddle the 90 threshold on both sides.
      p.priority = kPriorities[next(std::size(kPriorities))];
    }
    std::vector<ByteRange> statutes;
    // At most three short statutes, placed 30 to 89 bytes apart, stop once fewer than six bytes of
    // text remain.
    for (std::size_t at = next(40); at + 5 < text_size && statutes.size() < 3;
         at += 30 + next(60)) {
      statutes.push_back({at, at + 1 + next(6)});
    }
    CandidateList candidates;
    for (const Proposed& p : proposals) candidates.add(p.start, p.end, labels, p.priority);
    // ASSERT ends the test at the first round that disagrees and reports its number.
    ASSERT_EQ(resolve_candidates(candidates, statutes), resolve_plainly(proposals, statutes))
        << "round " << round;
  }
}

}  // namespace
}  // namespace quivra_core::pipeline

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline_stages.hpp"

namespace quivra_core::pipeline {
namespace {

struct Proposal {
  const char* label;
  std::uint8_t priority;
  std::size_t start;
  std::size_t end;
};

struct ResolutionCase {
  const char* name;
  std::vector<Proposal> proposals;
  std::vector<ByteRange> statutes;
  std::vector<std::string> accepted;
};

TEST(Resolution, OverlapsStatutesAndDisplacement) {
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
  const std::string text(512, 'x');
  for (const ResolutionCase& c : cases) {
    SCOPED_TRACE(c.name);
    CandidateList candidates;
    for (const Proposal& p : c.proposals) {
      candidates.push_back(make_candidate(text, p.start, p.end, p.label, "L3", "test", p.priority));
    }
    const std::vector<std::size_t> accepted = resolve_candidates(candidates, c.statutes);
    std::vector<std::string> labels;
    for (const std::size_t index : accepted) labels.emplace_back(candidates[index].kind);
    EXPECT_EQ(labels, c.accepted);
    // Everything not accepted has been wiped already.
    std::size_t kept = 0;
    for (const Candidate& candidate : candidates) kept += candidate.value.empty() ? 0 : 1;
    EXPECT_EQ(kept, accepted.size());
  }
}

}  // namespace
}  // namespace quivra_core::pipeline

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "candidate.hpp"
#include "quivra_core/engine.hpp"
#include "quivra_core/vault.hpp"

// The stages of one scrub that are not detectors. All offsets are byte offsets into the
// normalised text.
namespace quivra_core::pipeline {

// A half-open byte range [start, end).
struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
};

// True when the text holds a sensitive-record term (criminal, health, social-welfare, union,
// banking- or professional-secrecy wording) or "diagnose"/"diagnosis" as a whole word, after
// lower-casing and squeezing white space. The folded copy is written into `scratch` (its memory
// reused when it has room) and left there emptied, what it held wiped.
[[nodiscard]] bool layer7_blocks(std::string_view text, SecretString& scratch);

// Swiss statute and court citations ("Art. 5 lit. c DSG", "OR Art. 41", "BGE 145 III 72"),
// matched case-sensitively, in text order; the ranges never overlap.
[[nodiscard]] std::vector<ByteRange> find_statute_ranges(std::string_view text);

// Appends one candidate per usable external finding, in the given order. Findings out of range or
// off character boundaries are skipped. Kinds, layers and validators are mapped onto the engine's
// own constant labels; priorities are capped at 82.
void import_external_spans(std::string_view text, std::span<const ExternalSpan> spans,
                           CandidateList& out);

// Resolves overlaps: returns the indices of the accepted candidates in start order; their ranges
// are disjoint. `statutes` must be sorted and disjoint (as found).
[[nodiscard]] std::vector<std::uint32_t> resolve_candidates(CandidateList& candidates,
                                                            std::span<const ByteRange> statutes);

// Placeholder-shaped tokens already in the text ("[PERSON_1]", "[CASE_ID_12]"), so the vault
// never hands them to a different value.
[[nodiscard]] vault::ReservedTokens collect_reserved_tokens(std::string_view text);

}  // namespace quivra_core::pipeline

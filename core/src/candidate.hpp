#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quivra_core/secret_string.hpp"

namespace quivra_core {

// One finding proposed by a detector; internal to the engine. The labels point at constants of
// the engine (string literals), never at user text. Destroying a candidate wipes `value` and
// `canonical_key` (both are SecretString); `replacement` is a fixed text and is not wiped.
struct Candidate {
  // The surface text, copied out of the normalised text.
  SecretString value;
  // The vault key; present only where a detector links mentions (persons).
  std::optional<SecretString> canonical_key;
  // Fixed generalisation text written instead of a vault placeholder.
  std::optional<std::string> replacement;
  std::string_view kind;
  std::string_view layer;
  std::string_view validator;
  // Byte range in the normalised text, start < end.
  std::size_t start = 0;
  std::size_t end = 0;
  // Higher wins; 90 and above may displace findings it strictly contains.
  std::uint8_t priority = 0;
};

using CandidateList = std::vector<Candidate>;

// A candidate for text[start, end) with no key and no replacement.
[[nodiscard]] inline Candidate make_candidate(std::string_view text, std::size_t start,
                                              std::size_t end, std::string_view kind,
                                              std::string_view layer, std::string_view validator,
                                              std::uint8_t priority) {
  return Candidate{SecretString(text.substr(start, end - start)),
                   std::nullopt,
                   std::nullopt,
                   kind,
                   layer,
                   validator,
                   start,
                   end,
                   priority};
}

// Appends the same candidate as make_candidate, built in place: moving a candidate into the list
// would wipe the buffers the move leaves behind, once per finding.
inline Candidate& emplace_candidate(CandidateList& out, std::string_view text, std::size_t start,
                                    std::size_t end, std::string_view kind, std::string_view layer,
                                    std::string_view validator, std::uint8_t priority) {
  Candidate& candidate = out.emplace_back();
  candidate.value.reserve(end - start);
  candidate.value.append(text.substr(start, end - start));
  candidate.kind = kind;
  candidate.layer = layer;
  candidate.validator = validator;
  candidate.start = start;
  candidate.end = end;
  candidate.priority = priority;
  return candidate;
}

}  // namespace quivra_core

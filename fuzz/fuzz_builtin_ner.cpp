// Runs the built-in Tier 2 recogniser on arbitrary bytes (the normalised text may hold invalid
// UTF-8) and checks every span: inside the text, on character boundaries, and labelled as the
// pass that made it, in pass order.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "quivra_core/unicode.hpp"
#include "tiers/builtin_ner.hpp"

namespace {

// The labels a span of this kind must carry; order is the pass's place in the output.
struct PassLabel {
  std::string_view kind;
  std::string_view detector;
  std::uint8_t priority;
  int order;
};

constexpr PassLabel kPasses[] = {
    {"ADDRESS", "Tier-2 Multilingual Address NER", 76, 0},
    {"ORG", "Tier-2 Legal-Entity Org NER", 75, 1},
    {"PERSON", "Tier-2 Contextual Person NER", 74, 2},
    {"CASE_ID", "Tier-2 Dossier/Account ID NER", 77, 3},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Marks every offset where decode_at begins a character, plus the end, so invalid bytes are
  // counted the same way the decoder counts them.
  std::vector<bool> starts(text.size() + 1, false);
  for (std::size_t pos = 0; pos < text.size();) {
    starts[pos] = true;
    pos += quivra_core::unicode::decode_at(text, pos).length;
  }
  starts[text.size()] = true;

  // Orders may repeat or rise but never fall: an ORG span (1) after a PERSON span (2) fails.
  int previous_order = 0;
  for (const auto& span : quivra_desktop_lib::tiers::extract_tier2_builtin_ner(text)) {
    quivra_fuzz::require(span.start < span.end, "span is empty or reversed");
    quivra_fuzz::require(span.end <= text.size(), "span ends past the text");
    quivra_fuzz::require(starts[span.start] && starts[span.end], "span cuts a character");
    quivra_fuzz::require(span.source() == "T2 \u00B7 NER", "wrong source");
    const PassLabel* pass = nullptr;
    // Kinds are distinct, so at most one pass matches.
    for (const auto& candidate : kPasses) {
      if (span.kind() == candidate.kind) pass = &candidate;
    }
    quivra_fuzz::require(pass != nullptr, "unknown kind");
    quivra_fuzz::require(span.detector() == pass->detector && span.priority == pass->priority,
                         "detector or priority does not match the kind");
    quivra_fuzz::require(pass->order >= previous_order, "spans out of pass order");
    previous_order = pass->order;
  }
  return 0;
}

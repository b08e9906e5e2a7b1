#pragma once

#include <string_view>
#include <vector>

#include "quivra_core/engine.hpp"

namespace quivra_desktop_lib::tiers {

// The rule-based Tier 2 recogniser: street addresses (German street words, French and Italian
// street cues), legal-entity organisations, persons after a role word, salutation or title, and
// file and account numbers after a label, in German, French, Italian and English text.
//
// `text` is the normalised text (invalid UTF-8 bytes are allowed and are characters without
// properties). Returns every finding with source "T2 · NER": all addresses from street words,
// then from street cues, then organisations, persons and numbers; duplicates and overlaps are
// kept for the engine to resolve. Offsets are byte offsets into `text` on character boundaries,
// start below end. Pure, linear in the text, safe from any thread; never fails.
[[nodiscard]] std::vector<quivra_core::ExternalSpan> extract_tier2_builtin_ner(
    std::string_view text);

}  // namespace quivra_desktop_lib::tiers

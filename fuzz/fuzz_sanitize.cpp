// Scrubs arbitrary bytes with settings taken from the input's first bytes and checks the outcome.
//
// Layout: flags, then (flag 16) a known secret, (flag 32) up to three gazetteer terms, (flag 64)
// up to three external spans, then the text. Flags: bits 0-1 mode, 4 generalise, 8 no
// deterministic detectors, 128 the default gazetteer terms too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "quivra_core/engine.hpp"
#include "quivra_core/vault.hpp"

namespace {

constexpr const char* kKinds[] = {"PERSON", "ORG", "IBAN", "EMAIL", "CARD", "person", "PII", ""};
constexpr const char* kSources[] = {"T2 · GLiNER2", "T2 · NER", "T3 · LFM3", "other"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quivra_fuzz::ByteReader in(data, size);
  const std::uint8_t flags = in.byte();
  quivra_core::EngineConfig config = quivra_core::EngineConfig::defaults();
  config.mode = static_cast<std::uint8_t>(flags & 3);
  config.generalise = (flags & 4) != 0;
  config.tier1_detectors = (flags & 8) == 0;
  if ((flags & 128) == 0) config.gazetteer_terms.clear();
  // Settings come from the application as valid UTF-8; only the text is arbitrary bytes.
  if ((flags & 16) != 0) {
    config.known_secrets.push_back(quivra_fuzz::make_valid_utf8(in.take(in.byte() % 40)));
  }
  if ((flags & 32) != 0) {
    for (int count = in.byte() % 4; count > 0; --count) {
      config.gazetteer_terms.push_back(quivra_fuzz::make_valid_utf8(in.take(in.byte() % 24)));
    }
  }
  std::vector<quivra_core::ExternalSpan> external;
  if ((flags & 64) != 0) {
    for (int count = in.byte() % 4; count > 0; --count) {
      quivra_core::ExternalSpan span;
      span.start = in.u16();
      span.end = span.start + in.byte();
      const std::uint8_t labels = in.byte();
      span.labels = quivra_core::make_external_labels(
          std::string(kKinds[labels % 8]), std::string(kSources[(labels >> 3) % 4]), "Person NER");
      span.priority = in.byte();
      external.push_back(std::move(span));
    }
  }
  const std::string text(in.rest());
  // Offsets are taken modulo the text length so that most spans land inside it.
  for (auto& span : external) {
    const std::size_t length = span.end - span.start;
    span.start = text.empty() ? 0 : span.start % (text.size() + 1);
    span.end = span.start + length;
  }

  quivra_core::vault::SessionVault vault;
  const auto outcome = quivra_core::sanitize_with_external_spans(text, config, vault, external);
  quivra_fuzz::check_sanitize_outcome(text, config, outcome, vault);

  // A second scrub of the same text into the same vault must hand out the same placeholders.
  if (config.mode != 0 && !outcome.blocked) {
    const auto again = quivra_core::sanitize_with_external_spans(text, config, vault, external);
    quivra_fuzz::require(again.sanitized_text == outcome.sanitized_text,
                         "the same text scrubbed twice gives different output");
  }
  vault.crypto_shred();
  quivra_fuzz::require(vault.is_empty(), "a shredded vault still lists entries");
  return 0;
}

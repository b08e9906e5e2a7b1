#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quivra_core/secret_string.hpp"
#include "quivra_core/vault.hpp"

namespace quivra_core {

// Settings of one scrub, built by the caller for every call and never stored.
struct EngineConfig {
  // Organisation terms, matched case-insensitively as whole words.
  std::vector<std::string> gazetteer_terms;
  // Literal secrets, matched exactly together with their encoded forms.
  std::vector<std::string> known_secrets;
  // Coarsens dates and amounts instead of hiding them.
  bool generalise = true;
  // Runs the deterministic detectors; when false only external spans are placed.
  bool tier1_detectors = true;
  // 0 returns the input unchanged, 1 scrubs, 2 scrubs with the sensitive-record check; any other
  // value behaves as 1.
  std::uint8_t mode = 1;

  // Mode 1, both switches on, no known secrets and two sample gazetteer terms.
  [[nodiscard]] static EngineConfig defaults();
};

// What an outside detector says a finding is and where it comes from, in its own words. A
// detector gives all its findings of one kind the same record.
struct ExternalLabels {
  std::string kind;
  std::string source;
  std::string detector;
};

// Labels of their own, for a detector whose labels are not constants.
[[nodiscard]] inline std::shared_ptr<const ExternalLabels> make_external_labels(
    std::string kind, std::string source, std::string detector) {
  return std::make_shared<const ExternalLabels>(
      ExternalLabels{std::move(kind), std::move(source), std::move(detector)});
}

// A finding of an outside detector. Offsets are byte offsets into the normalised text. A text can
// hold tens of thousands of findings, so they share their labels instead of copying them.
struct ExternalSpan {
  // Shared with the detector's other findings of this kind; a span without labels is skipped.
  std::shared_ptr<const ExternalLabels> labels;
  std::size_t start = 0;
  std::size_t end = 0;
  std::uint8_t priority = 0;

  // The labels' texts; the span must have labels.
  [[nodiscard]] std::string_view kind() const noexcept { return labels->kind; }
  [[nodiscard]] std::string_view source() const noexcept { return labels->source; }
  [[nodiscard]] std::string_view detector() const noexcept { return labels->detector; }
};

// The labels of one kind of finding. Every instance the engine hands out is a constant of the
// engine that lives as long as the program.
struct FindingLabels {
  std::string_view kind;
  std::string_view layer;
  std::string_view validator;
};

// One applied redaction. Offsets refer to the normalised text, not the scrubbed one. A text dense
// with findings yields a span every few bytes, so the labels are shared, not copied.
struct RedactionSpan {
  // The vault placeholder, or the fixed generalisation text.
  std::string placeholder;
  // Never null; points at constants (see FindingLabels).
  const FindingLabels* labels = &kNoLabels;
  std::size_t start = 0;
  std::size_t end = 0;

  [[nodiscard]] std::string_view kind() const noexcept { return labels->kind; }
  [[nodiscard]] std::string_view layer() const noexcept { return labels->layer; }
  [[nodiscard]] std::string_view validator() const noexcept { return labels->validator; }

  static constexpr FindingLabels kNoLabels{};
};

// The result of one scrub. Every refusal is reported here (`blocked` and `block_reason`).
struct SanitizeOutcome {
  std::uint64_t elapsed_us = 0;
  // Scrubbed text; empty when blocked; the raw input in mode 0.
  SecretString sanitized_text;
  std::vector<RedactionSpan> spans;
  std::vector<std::string> kept_statutes;
  std::optional<std::string> block_reason;
  std::size_t invisible_chars_stripped = 0;
  bool blocked = false;
};

// The normalised form of a text and how many code points were removed from it.
struct NormalizedText {
  SecretString text;
  std::size_t removed = 0;
};

// Removes invisible and format code points (counted) and turns the Unicode spaces into ASCII
// spaces; every other byte is kept as it stands, invalid UTF-8 included. Pure; never fails.
[[nodiscard]] NormalizedText strip_and_normalize_text(std::string_view text);

// Scrubs `text`: every accepted finding becomes a vault placeholder or a generalisation text.
// Needs exclusive use of `vault` for the whole call. `external` holds tier findings with offsets
// into the normalised text; ones out of range, off character boundaries or without labels are
// skipped. Never
// fails: refusals come back blocked.
[[nodiscard]] SanitizeOutcome sanitize_with_external_spans(std::string_view text,
                                                           const EngineConfig& config,
                                                           vault::SessionVault& vault,
                                                           std::span<const ExternalSpan> external);

// `sanitize_with_external_spans` with no external findings.
[[nodiscard]] SanitizeOutcome sanitize(std::string_view text, const EngineConfig& config,
                                       vault::SessionVault& vault);

}  // namespace quivra_core

#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "quivra_core/engine.hpp"
#include "quivra_core/vault.hpp"

namespace quivra_core::testing {

// One expected redaction, comparable with the outcome's spans.
struct SpanRow {
  std::string placeholder;
  std::string kind;
  std::string layer;
  std::string validator;
  std::size_t start = 0;
  std::size_t end = 0;

  friend bool operator==(const SpanRow&, const SpanRow&) = default;
  friend std::ostream& operator<<(std::ostream& os, const SpanRow& r) {
    return os << "{" << r.placeholder << ", " << r.kind << ", " << r.layer << ", " << r.validator
              << ", " << r.start << ", " << r.end << "}";
  }
};

// One scrub on a fresh vault and everything its outcome must show.
struct ScrubCase {
  const char* name = "";
  std::string input = {};
  EngineConfig config = {};
  std::vector<ExternalSpan> external = {};
  std::string expected_text = {};
  std::vector<SpanRow> spans = {};
  std::vector<std::string> statutes = {};
  std::optional<std::string> reason = std::nullopt;
  std::size_t invisible = 0;
};

inline std::vector<SpanRow> span_rows(const SanitizeOutcome& outcome) {
  std::vector<SpanRow> rows;
  for (const RedactionSpan& s : outcome.spans) {
    rows.push_back({s.placeholder, s.kind, s.layer, s.validator, s.start, s.end});
  }
  return rows;
}

inline void expect_outcome(const SanitizeOutcome& outcome, const ScrubCase& c) {
  EXPECT_EQ(outcome.sanitized_text.view(), c.expected_text);
  EXPECT_EQ(span_rows(outcome), c.spans);
  EXPECT_EQ(outcome.kept_statutes, c.statutes);
  EXPECT_EQ(outcome.block_reason, c.reason);
  EXPECT_EQ(outcome.blocked, c.reason.has_value());
  EXPECT_EQ(outcome.invisible_chars_stripped, c.invisible);
}

// Runs every case on a fresh vault of its own.
inline void run_cases(std::span<const ScrubCase> cases) {
  for (const ScrubCase& c : cases) {
    SCOPED_TRACE(c.name);
    vault::SessionVault vault;
    expect_outcome(sanitize_with_external_spans(c.input, c.config, vault, c.external), c);
  }
}

// Config helpers: EngineConfig{} has no gazetteer terms, so only the findings a case sets up
// appear.
inline EngineConfig with_mode(std::uint8_t mode) {
  EngineConfig config;
  config.mode = mode;
  return config;
}

inline EngineConfig with_secrets(std::vector<std::string> secrets) {
  EngineConfig config;
  config.known_secrets = std::move(secrets);
  return config;
}

inline EngineConfig with_gazetteer(std::vector<std::string> terms) {
  EngineConfig config;
  config.gazetteer_terms = std::move(terms);
  return config;
}

inline ExternalSpan external(std::string kind, std::size_t start, std::size_t end,
                             std::uint8_t priority = 80, std::string source = "T2 · NER",
                             std::string detector = "Person") {
  return ExternalSpan{std::move(kind), std::move(source), std::move(detector), start, end,
                      priority};
}

inline constexpr const char* kShredded =
    "SessionVault has been cryptographically shredded (HTTP 410 Gone)";
inline constexpr const char* kLayer7 =
    "L7 Fail-Closed: Art. 5 lit. c DSG / Art. 47 BankG sensitive record detected";
inline constexpr const char* kT2Person = "Tier-2 Contextual Person NER";

}  // namespace quivra_core::testing

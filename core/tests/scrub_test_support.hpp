#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quivra_core/engine.hpp"
#include "quivra_core/vault.hpp"
#include "test_labels.hpp"

namespace quivra_core::testing {

// One expected redaction, comparable with the outcome's spans.
struct SpanRow {
  std::string placeholder = {};
  std::string kind = {};
  std::string layer = {};
  std::string validator = {};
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

// The span fields a table states; `span_rows` leaves the others empty so they compare equal.
enum SpanField : unsigned {
  kPlaceholder = 1u << 0,
  kKind = 1u << 1,
  // Layer and validator.
  kLabels = 1u << 2,
  kRange = 1u << 3,
  kEverySpanField = kPlaceholder | kKind | kLabels | kRange,
};

// The outcome's spans as rows, holding only the `fields` asked for.
inline std::vector<SpanRow> span_rows(const SanitizeOutcome& outcome,
                                      unsigned fields = kEverySpanField) {
  std::vector<SpanRow> rows;
  for (const RedactionSpan& s : outcome.spans) {
    SpanRow row;
    if ((fields & kPlaceholder) != 0) row.placeholder = s.placeholder;
    if ((fields & kKind) != 0) row.kind = s.kind();
    if ((fields & kLabels) != 0) {
      row.layer = s.layer();
      row.validator = s.validator();
    }
    if ((fields & kRange) != 0) {
      row.start = s.start;
      row.end = s.end;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// An expected redaction named by its text instead of its offsets and placeholder.
struct ValueSpan {
  const Family* family;
  std::string value;
};

// Rows without placeholders for `spans`, each placed where its value first occurs in the
// normalised `input` after the previous one; compare with `span_rows(outcome, kKind | kLabels |
// kRange)`. A value that does not occur fails the test and ends the rows there.
inline std::vector<SpanRow> located_rows(std::string_view input, std::span<const ValueSpan> spans) {
  const NormalizedText normalized = strip_and_normalize_text(input);
  std::vector<SpanRow> rows;
  std::size_t from = 0;
  for (const ValueSpan& span : spans) {
    const std::size_t start = normalized.text.view().find(span.value, from);
    if (start == std::string_view::npos) {
      ADD_FAILURE() << "not in the normalised input: " << span.value;
      break;
    }
    from = start + span.value.size();
    rows.push_back(
        {"", span.family->kind, span.family->layer, span.family->validator, start, from});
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

// A scrub on a fresh vault of which a table states only the text, and perhaps the vault's size.
struct TextCase {
  const char* name = "";
  std::string input = {};
  std::string expected_text = {};
  EngineConfig config = EngineConfig::defaults();
  // Entries the vault holds afterwards; unset, it is not compared.
  std::optional<std::size_t> vault_entries = std::nullopt;
};

// Runs every case on a fresh vault of its own.
inline void run_text_cases(std::span<const TextCase> cases) {
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    vault::SessionVault vault;
    const SanitizeOutcome outcome = sanitize(c.input, c.config, vault);
    EXPECT_EQ(outcome.sanitized_text.view(), c.expected_text);
    if (c.vault_entries.has_value()) {
      EXPECT_EQ(vault.len(), *c.vault_entries);
    }
  }
}

// Config helpers: EngineConfig{} has no gazetteer terms, so only the findings a case sets up
// appear.
inline EngineConfig with_mode(std::uint8_t mode) {
  EngineConfig config;
  config.mode = mode;
  return config;
}

// The pipeline's own stages and external findings only, without the deterministic detectors.
inline EngineConfig without_detectors(std::uint8_t mode = 1) {
  EngineConfig config = with_mode(mode);
  config.tier1_detectors = false;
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
  return ExternalSpan{make_external_labels(std::move(kind), std::move(source), std::move(detector)),
                      start, end, priority};
}

inline constexpr const char* kShredded =
    "SessionVault has been cryptographically shredded (HTTP 410 Gone)";
inline constexpr const char* kLayer7 =
    "L7 Fail-Closed: Art. 5 lit. c DSG / Art. 47 BankG sensitive record detected";

}  // namespace quivra_core::testing

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "detectors.hpp"
#include "normalize.hpp"
#include "pipeline_stages.hpp"
#include "quivra_core/engine.hpp"
#include "quivra_core/unicode.hpp"

namespace quivra_core {
namespace {

constexpr std::string_view kLayer7Message =
    "L7 Fail-Closed: Art. 5 lit. c DSG / Art. 47 BankG sensitive record detected";

// Whole microseconds since `started`. For a non-negative duration, whole seconds × 1,000,000 plus
// the sub-second nanoseconds / 1,000 is the same as all nanoseconds / 1,000.
std::uint64_t elapsed_us_since(const Clock& clock, std::chrono::nanoseconds started) {
  const std::chrono::nanoseconds elapsed = clock.monotonic_now() - started;
  if (elapsed.count() <= 0) return 0;
  return static_cast<std::uint64_t>(elapsed.count()) / 1000;
}

SanitizeOutcome blocked_outcome(std::string_view reason, std::size_t invisible,
                                std::vector<std::string> kept_statutes) {
  SanitizeOutcome outcome;
  outcome.kept_statutes = std::move(kept_statutes);
  outcome.block_reason = std::string(reason);
  outcome.invisible_chars_stripped = invisible;
  outcome.blocked = true;
  return outcome;
}

void run_detectors(std::string_view text, const EngineConfig& config, CandidateList& out,
                   SecretString& scratch) {
  detectors::detect_known_secrets(text, config.known_secrets, out);
  detectors::detect_private_key_blocks(text, out);
  detectors::scan_structured_tokens(text, out);
  detectors::detect_gazetteer_terms(text, config.gazetteer_terms, out, scratch);
  detectors::scan_coref_persons(text, out);
  if (config.generalise) {
    detectors::generalise_dates(text, out);
    detectors::generalise_amounts(text, out);
  }
}

// Secrets are case-sensitive: two keys differing only in letter case are different secrets.
bool is_case_sensitive_kind(std::string_view kind) noexcept {
  return kind == "SECRET" || kind == "OBFUSCATED";
}

// Replaces `key` with the vault key of a candidate without a linked key: kind, "::", then the
// trimmed value, lower-cased except for secrets.
void write_derived_canonical_key(std::string_view kind, std::string_view value, SecretString& key) {
  const std::string_view trimmed = unicode::trim_white_space(value);
  key.truncate(0);
  key.reserve(kind.size() + 2 + trimmed.size());
  key.append(kind);
  key.append("::");
  if (is_case_sensitive_kind(kind)) {
    key.append(trimmed);
  } else {
    unicode::append_to_lower(trimmed, key);
  }
}

// The spans of the accepted candidates, each with its placeholder from the vault or its fixed
// replacement, and the length of the scrubbed text they make. Returns the vault's message when it
// refuses. A dense text has a finding every few bytes, so the vault's lifetime is checked once
// after the last of them rather than for each (reading the clock costs more than the lookup); a
// lifetime that ended on the way shreds the vault and refuses the whole scrub, as a check at the
// finding where it ended would have.
std::optional<std::string> place_spans(std::string_view text, const CandidateList& candidates,
                                       std::span<const std::uint32_t> accepted,
                                       const vault::ReservedTokens& reserved,
                                       vault::SessionVault& vault,
                                       std::vector<RedactionSpan>& spans, std::size_t& length) {
  spans.reserve(accepted.size());
  length = text.size();
  // One buffer for every derived vault key, emptied (and wiped) before each use.
  SecretString derived;
  std::string_view derived_kind;
  std::string_view derived_value;
  bool recorded = false;
  for (const std::uint32_t index : accepted) {
    const Candidate& c = candidates[index];
    std::string placeholder;
    if (const auto replacement = candidates.replacement_of(c)) {
      placeholder = *replacement;
    } else {
      const std::string_view value = c.value_in(text);
      auto key = candidates.key_of(c);
      if (!key) {
        // A text dense with one term repeats the value before; its key is in the buffer still.
        if (c.kind() != derived_kind || value != derived_value) {
          write_derived_canonical_key(c.kind(), value, derived);
          derived_kind = c.kind();
          derived_value = value;
        }
        key = derived.view();
      }
      auto allocated = vault.allocate_or_record_unchecked(*key, c.kind(), value, c.layer(),
                                                          c.validator(), reserved);
      if (!allocated) {
        if (vault.check_ttl_and_shred()) return std::string(vault::kShreddedMessage);
        return std::move(allocated.error());
      }
      placeholder = std::move(*allocated);
      recorded = true;
    }
    length = length - (c.end - c.start) + placeholder.size();
    spans.push_back(RedactionSpan{std::move(placeholder), c.labels, c.start, c.end});
  }
  if (recorded && vault.check_ttl_and_shred()) {
    return std::string(vault::kShreddedMessage);
  }
  return std::nullopt;
}

// The text with every span's range replaced by its placeholder, in `buffer` when it has room for
// all `length` bytes, else in a buffer of exactly that size.
SecretString write_output(std::string_view text, std::span<const RedactionSpan> spans,
                          std::size_t length, SecretString buffer) {
  SecretString output =
      buffer.capacity() >= length ? std::move(buffer) : SecretString::with_capacity(length);
  output.truncate(0);
  std::size_t cursor = 0;
  for (const RedactionSpan& span : spans) {
    output.append(text.substr(cursor, span.start - cursor));
    output.append(span.placeholder);
    cursor = span.end;
  }
  output.append(text.substr(cursor));
  return output;
}

// Stages from the normalised text on; `removed` characters were stripped to make it.
SanitizeOutcome scrub_normalised(std::string_view text, std::size_t removed,
                                 const EngineConfig& config, vault::SessionVault& vault,
                                 std::span<const ExternalSpan> external) {
  // One buffer of the text's size serves in turn the folded copy, the lower-cased copy and, when
  // it has room, the output: a first scrub pays for fresh memory once instead of three times.
  SecretString scratch;
  if (config.mode == 2 && pipeline::layer7_blocks(text, scratch)) {
    return blocked_outcome(kLayer7Message, removed, {});
  }

  const std::vector<pipeline::ByteRange> statutes = pipeline::find_statute_ranges(text);
  std::vector<std::string> kept_statutes;
  kept_statutes.reserve(statutes.size());
  for (const pipeline::ByteRange& r : statutes) {
    kept_statutes.emplace_back(text.substr(r.start, r.end - r.start));
  }

  CandidateList candidates;
  // Room for a finding every other byte, more than even a text made of nothing but findings gives.
  candidates.reserve(text.size() / 2 + external.size() + 16);
  if (config.tier1_detectors) run_detectors(text, config, candidates, scratch);
  pipeline::import_external_spans(text, external, candidates);
  const std::vector<std::uint32_t> accepted = pipeline::resolve_candidates(candidates, statutes);
  const vault::ReservedTokens reserved = pipeline::collect_reserved_tokens(text);

  std::vector<RedactionSpan> spans;
  std::size_t length = 0;
  if (auto refusal = place_spans(text, candidates, accepted, reserved, vault, spans, length)) {
    return blocked_outcome(*refusal, removed, std::move(kept_statutes));
  }
  SanitizeOutcome outcome;
  outcome.sanitized_text = write_output(text, spans, length, std::move(scratch));
  outcome.spans = std::move(spans);
  outcome.kept_statutes = std::move(kept_statutes);
  outcome.invisible_chars_stripped = removed;
  return outcome;
}

}  // namespace

EngineConfig EngineConfig::defaults() {
  EngineConfig config;
  config.gazetteer_terms = {"Muster Treuhand AG", "Projekt Edelweiss"};
  return config;
}

SanitizeOutcome sanitize_with_external_spans(std::string_view text, const EngineConfig& config,
                                             vault::SessionVault& vault,
                                             std::span<const ExternalSpan> external) {
  const Clock& clock = vault.clock();
  const std::chrono::nanoseconds started = clock.monotonic_now();
  SanitizeOutcome outcome;
  if (config.mode == 0) {
    outcome.sanitized_text = SecretString(text);
  } else if (vault.check_ttl_and_shred()) {
    outcome = blocked_outcome(vault::kShreddedMessage, 0, {});
  } else {
    // Most texts are normal already and are scrubbed as they stand; only the others are copied
    // into normalised form, which is wiped when it goes.
    if (is_normalized(text)) {
      outcome = scrub_normalised(text, 0, config, vault, external);
    } else {
      const NormalizedText normalised = strip_and_normalize_text(text);
      outcome =
          scrub_normalised(normalised.text.view(), normalised.removed, config, vault, external);
    }
  }
  outcome.elapsed_us = elapsed_us_since(clock, started);
  return outcome;
}

SanitizeOutcome sanitize(std::string_view text, const EngineConfig& config,
                         vault::SessionVault& vault) {
  return sanitize_with_external_spans(text, config, vault, {});
}

}  // namespace quivra_core

#include <chrono>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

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

// Findings handed to the vault a batch at a time: enough for its lookups to overlap, few enough
// that the batch's buffers stay small and are reused, however many findings a text holds.
class SightingBatch {
 public:
  static constexpr std::size_t kSize = 256;

  SightingBatch() {
    sightings_.reserve(kSize);
    derived_at_.reserve(kSize);
    placeholders_.reserve(kSize);
  }

  // Takes the candidates of `accepted` from `next` on until the batch is full; a candidate
  // without a canonical key gets one derived from kind and value. Returns where it stopped.
  std::size_t fill(std::string_view text, const CandidateList& candidates,
                   std::span<const std::uint32_t> accepted, std::size_t next) {
    sightings_.clear();
    derived_at_.clear();
    derived_.truncate(0);
    for (; next < accepted.size() && sightings_.size() < kSize; ++next) {
      const Candidate& c = candidates[accepted[next]];
      if (candidates.replacement_of(c)) continue;
      const std::string_view value = c.value_in(text);
      const auto canonical = candidates.key_of(c);
      if (!canonical) derive_key(c.kind(), value);
      sightings_.push_back(
          {canonical.value_or(std::string_view{}), c.kind(), value, c.layer(), c.validator()});
    }
    // Views of the derived keys only now, as their buffer may have moved while it grew.
    for (const DerivedKey& d : derived_at_) {
      sightings_[d.sighting].canonical_key = derived_.view().substr(d.offset, d.length);
    }
    return next;
  }

  [[nodiscard]] bool empty() const noexcept { return sightings_.empty(); }

  // Records the batch; the placeholders, in order, or the vault's refusal.
  [[nodiscard]] std::expected<void, std::string> record(vault::SessionVault& vault,
                                                        const vault::ReservedTokens& reserved) {
    placeholders_.clear();
    next_placeholder_ = 0;
    return vault.record_all_unchecked(sightings_, reserved, placeholders_);
  }

  // The next placeholder recorded.
  std::string take_placeholder() { return std::move(placeholders_[next_placeholder_++]); }

 private:
  struct DerivedKey {
    std::size_t sighting;
    std::size_t offset;
    std::size_t length;
  };

  void derive_key(std::string_view kind, std::string_view value) {
    // A text dense with one term repeats the value before; its key is the one before.
    if (!derived_at_.empty()) {
      const vault::SessionVault::Sighting& before = sightings_[derived_at_.back().sighting];
      if (before.kind == kind && before.value == value) {
        derived_at_.push_back(
            {sightings_.size(), derived_at_.back().offset, derived_at_.back().length});
        return;
      }
    }
    write_derived_canonical_key(kind, value, key_);
    derived_at_.push_back({sightings_.size(), derived_.size(), key_.size()});
    derived_.append(key_.view());
  }

  std::vector<vault::SessionVault::Sighting> sightings_;
  std::vector<DerivedKey> derived_at_;
  // The batch's derived keys one after another, and the one being written.
  SecretString derived_;
  SecretString key_;
  std::vector<std::string> placeholders_;
  std::size_t next_placeholder_ = 0;
};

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
  SightingBatch batch;
  bool recorded = false;
  for (std::size_t next = 0; next < accepted.size();) {
    const std::size_t stop = batch.fill(text, candidates, accepted, next);
    if (!batch.empty()) {
      if (auto done = batch.record(vault, reserved); !done) {
        if (vault.check_ttl_and_shred()) return std::string(vault::kShreddedMessage);
        return std::move(done.error());
      }
      recorded = true;
    }
    for (; next < stop; ++next) {
      const Candidate& c = candidates[accepted[next]];
      const auto replacement = candidates.replacement_of(c);
      std::string placeholder = replacement ? std::string(*replacement) : batch.take_placeholder();
      length = length - (c.end - c.start) + placeholder.size();
      spans.push_back(RedactionSpan{std::move(placeholder), c.labels, c.start, c.end});
    }
  }
  if (recorded && vault.check_ttl_and_shred()) return std::string(vault::kShreddedMessage);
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

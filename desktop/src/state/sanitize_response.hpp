#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "quivra_core/engine.hpp"
#include "quivra_core/secret_string.hpp"
#include "state/exposure_counters.hpp"
#include "tiers/tier_records.hpp"

namespace quivra_desktop_lib::state {

struct InnerState;

// One applied redaction as the front end sees it; the fields of the engine's span.
struct SanitizeSpanDto {
  // Byte offsets into the normalised text; `end` is exclusive.
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  // A placeholder such as "[PERSON_1]", or the fixed generalisation text.
  std::string placeholder;
  std::string kind;
  std::string layer;
  std::string validator;
};

// The workbench scrub result.
struct SanitizeResponse {
  bool blocked = false;
  std::optional<std::string> block_reason;
  // Empty when blocked.
  quivra_core::SecretString sanitized_text;
  std::vector<SanitizeSpanDto> spans;
  std::vector<std::string> kept_statutes;
  std::uint64_t invisible_chars_stripped = 0;
  std::uint64_t elapsed_us = 0;
  // The vault as it stood when the response was built (0 and true once shredded or expired).
  std::uint64_t vault_size = 0;
  bool vault_shredded = false;
  ExposureCounters counters;
  tiers::TierExecutionTrace tier_trace;
};

// Builds the response from one scrub, taking over the outcome's texts and the trace, with the
// vault's size and shredded flag and the counters as `state` holds them now (so call it after
// `record_sanitize`). Caller holds the state lock; the state is not changed and an expired vault
// is not shredded. A blocked outcome never sends text or spans, whatever it carries.
[[nodiscard]] SanitizeResponse map_sanitize_response(quivra_core::SanitizeOutcome&& outcome,
                                                     tiers::TierExecutionTrace&& trace,
                                                     const InnerState& state);

// Keys start, end, placeholder, kind, layer, validator.
void to_json(nlohmann::ordered_json& out, const SanitizeSpanDto& span);
// Keys blocked, blockReason (null when none), sanitizedText, spans, keptStatutes,
// invisibleCharsStripped, elapsedUs, vaultSize, vaultShredded, counters, tierTrace.
void to_json(nlohmann::ordered_json& out, const SanitizeResponse& response);

}  // namespace quivra_desktop_lib::state

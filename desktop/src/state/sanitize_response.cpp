/*
 * Builds the reply of one scrub from the engine outcome, the tier trace and the state, and writes
 * the reply and its spans as JSON. A blocked outcome loses its text and spans here, so only the
 * reason, kept statutes, timing and the vault and counter figures go out. Vault size, shred flag
 * and counters are read from the state at call time, so the caller holds the lock, and the
 * counters include this scrub only if it was recorded before.
 */
#include "state/sanitize_response.hpp"

#include <utility>

#include "state/inner_state.hpp"

namespace quivra_desktop_lib::state {

SanitizeResponse map_sanitize_response(quivra_core::SanitizeOutcome&& outcome,
                                       tiers::TierExecutionTrace&& trace, const InnerState& state) {
  SanitizeResponse response;
  response.blocked = outcome.blocked;
  response.block_reason = std::move(outcome.block_reason);
  if (outcome.blocked) {
    // A refusal shows only its reason; anything the outcome still holds stays here and is wiped.
    outcome.sanitized_text.wipe();
  } else {
    response.sanitized_text = std::move(outcome.sanitized_text);
    response.spans.reserve(outcome.spans.size());
    for (quivra_core::RedactionSpan& span : outcome.spans) {
      // Kind, layer and validator are copied into owned strings, so the DTO needs nothing from the
      // span once it is built.
      response.spans.push_back(SanitizeSpanDto{
          .start = span.start,
          .end = span.end,
          .placeholder = std::move(span.placeholder),
          .kind = std::string(span.kind()),
          .layer = std::string(span.layer()),
          .validator = std::string(span.validator()),
      });
    }
  }
  // Kept statutes and timing go out even for a blocked scrub.
  response.kept_statutes = std::move(outcome.kept_statutes);
  response.invisible_chars_stripped = outcome.invisible_chars_stripped;
  response.elapsed_us = outcome.elapsed_us;
  // Read now, after the scrub, so a scrub that added placeholders shows the grown vault.
  response.vault_size = state.vault.len();
  response.vault_shredded = state.vault.is_shredded();
  response.counters = state.counters;
  response.tier_trace = std::move(trace);
  return response;
}

void to_json(nlohmann::ordered_json& out, const SanitizeSpanDto& span) {
  out = nlohmann::ordered_json::object();
  out["start"] = span.start;
  out["end"] = span.end;
  out["placeholder"] = span.placeholder;
  out["kind"] = span.kind;
  out["layer"] = span.layer;
  out["validator"] = span.validator;
}

void to_json(nlohmann::ordered_json& out, const SanitizeResponse& response) {
  out = nlohmann::ordered_json::object();
  out["blocked"] = response.blocked;
  // Null when the outcome carries no reason.
  out["blockReason"] =
      response.block_reason ? nlohmann::ordered_json(*response.block_reason) : nullptr;
  // For a blocked reply this is the response's untouched default text, since it is never filled.
  out["sanitizedText"] = response.sanitized_text.str();
  out["spans"] = response.spans;
  out["keptStatutes"] = response.kept_statutes;
  out["invisibleCharsStripped"] = response.invisible_chars_stripped;
  out["elapsedUs"] = response.elapsed_us;
  out["vaultSize"] = response.vault_size;
  out["vaultShredded"] = response.vault_shredded;
  out["counters"] = response.counters;
  // The trace is always written, blocked or not.
  out["tierTrace"] = response.tier_trace;
}

}  // namespace quivra_desktop_lib::state

#include "quivra_core/engine.hpp"

namespace quivra_core {

EngineConfig EngineConfig::defaults() { return EngineConfig{}; }

SanitizeOutcome sanitize_with_external_spans(std::string_view text, const EngineConfig&,
                                             vault::SessionVault&,
                                             std::span<const ExternalSpan>) {
  SanitizeOutcome outcome;
  outcome.sanitized_text = SecretString(text);
  return outcome;
}

SanitizeOutcome sanitize(std::string_view text, const EngineConfig& config,
                         vault::SessionVault& vault) {
  return sanitize_with_external_spans(text, config, vault, {});
}

}  // namespace quivra_core

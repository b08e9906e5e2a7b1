#pragma once

#include "tiers/tier_environment.hpp"
#include "tiers/tier_records.hpp"

namespace quivra_desktop_lib::tiers {

// Which local engines answer now and what the Tier 2 and Tier 3 panels say, for `config`. Tries
// the Tier 2 port, then the LFM3, Gemma 4 and Ollama ports (60 ms connects, closed at once),
// asking a live server for its model. Changes nothing and never fails. Blocks up to the connects
// and model queries: call it on a worker thread, never under the state lock.
[[nodiscard]] TierRuntimeStatus probe_tier_status(const TierConfig& config,
                                                  const TierEnvironment& env);

}  // namespace quivra_desktop_lib::tiers

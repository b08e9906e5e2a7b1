#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

#include "quivra_core/secret_string.hpp"
#include "quivra_core/vault.hpp"

namespace quivra_desktop_lib::state {

// The workbench rehydration result.
struct RehydrateResponse {
  // The reply with real values restored; wiped when the response goes.
  quivra_core::SecretString text;
  std::uint64_t restored_count = 0;
  std::uint64_t withheld_in_links = 0;
  bool refused_shredded = false;
};

// Takes over the outcome's text and counts. The caller deals with an exceeded output limit first.
[[nodiscard]] RehydrateResponse to_rehydrate_response(
    quivra_core::vault::RehydrateOutcome&& outcome);

// Keys text, restoredCount, withheldInLinks, refusedShredded.
void to_json(nlohmann::ordered_json& out, const RehydrateResponse& response);

}  // namespace quivra_desktop_lib::state

/*
 * Moves a vault rehydration outcome into the workbench response and writes it as JSON, restored
 * text included.
 */
#include "state/rehydrate_response.hpp"

#include <utility>

namespace quivra_desktop_lib::state {

RehydrateResponse to_rehydrate_response(quivra_core::vault::RehydrateOutcome&& outcome) {
  return RehydrateResponse{
      .text = std::move(outcome.text),
      .restored_count = outcome.restored,
      .withheld_in_links = outcome.withheld_in_links,
      .refused_shredded = outcome.refused_shredded,
  };
}

void to_json(nlohmann::ordered_json& out, const RehydrateResponse& response) {
  out = nlohmann::ordered_json::object();
  // `str()` puts the restored real values into the reply.
  out["text"] = response.text.str();
  out["restoredCount"] = response.restored_count;
  out["withheldInLinks"] = response.withheld_in_links;
  out["refusedShredded"] = response.refused_shredded;
}

}  // namespace quivra_desktop_lib::state

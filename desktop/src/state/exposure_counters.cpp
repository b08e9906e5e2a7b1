/*
 * Writes the twelve usage counters as one flat JSON object of unsigned numbers, keys in
 * declaration order.
 */
#include "state/exposure_counters.hpp"

namespace quivra_desktop_lib::state {

void to_json(nlohmann::ordered_json& out, const ExposureCounters& counters) {
  // Resetting to an empty object first means a reused `out` keeps none of its earlier keys, so
  // exactly these twelve remain.
  out = nlohmann::ordered_json::object();
  out["clipboardRuns"] = counters.clipboard_runs;
  out["totalSpansScrubbed"] = counters.total_spans_scrubbed;
  out["failClosedBlocks"] = counters.fail_closed_blocks;
  out["ibanCount"] = counters.iban_count;
  out["ahvCount"] = counters.ahv_count;
  out["uidCount"] = counters.uid_count;
  out["secretCount"] = counters.secret_count;
  out["cardCount"] = counters.card_count;
  out["personCount"] = counters.person_count;
  out["statutesPreserved"] = counters.statutes_preserved;
  out["linkctxWithheld"] = counters.linkctx_withheld;
  out["autoRehydratedCount"] = counters.auto_rehydrated_count;
}

}  // namespace quivra_desktop_lib::state

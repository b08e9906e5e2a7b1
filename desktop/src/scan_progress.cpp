#include "scan_progress.hpp"

#include "app_handle.hpp"

namespace quivra_desktop_lib {

nlohmann::ordered_json to_json(const ScanProgressPayload& payload) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["stage"] = payload.stage;
  out["label"] = payload.label;
  return out;
}

ScanProgress make_scan_progress_emitter(AppHandle app) {
  return [app = std::move(app)](std::string_view stage, std::string_view label) {
    const ScanProgressPayload payload{std::string(stage), std::string(label)};
    // A refused emit only loses a progress line; the scrub goes on.
    (void)app.shell().emit(kScanProgressEvent, to_json(payload));
  };
}

}  // namespace quivra_desktop_lib

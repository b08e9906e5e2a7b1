#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quivra_desktop_lib {

class AppHandle;

inline constexpr std::string_view kScanProgressEvent = "quivra://scan-progress";

// The payload of kScanProgressEvent: the stage ("tier2", "tier3", "tier1", "done") and a one-line
// label for the user.
struct ScanProgressPayload {
  std::string stage;
  std::string label;
  friend bool operator==(const ScanProgressPayload&, const ScanProgressPayload&) = default;
};

// {"stage","label"} in that order.
[[nodiscard]] nlohmann::ordered_json to_json(const ScanProgressPayload& payload);

// Progress callback of a running scrub: (stage, label). Returns nothing and never fails; may be
// called on any thread. Whoever receives one by value releases it (and what it holds) on return.
using ScanProgress = std::function<void(std::string_view stage, std::string_view label)>;

// The product's callback: each call copies both texts into a ScanProgressPayload and emits
// kScanProgressEvent to every page through the handle's shell; a failed emit is dropped. Holds a
// copy of `app`; touches no shared state.
[[nodiscard]] ScanProgress make_scan_progress_emitter(AppHandle app);

}  // namespace quivra_desktop_lib

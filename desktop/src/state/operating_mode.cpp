/*
 * Maps each operating mode to its JSON name and to its compliance-receipt wording, both looked up
 * by the enum's numeric value.
 */
#include "state/operating_mode.hpp"

namespace quivra_desktop_lib::state {

namespace {

constexpr std::array<std::string_view, 3> kReceiptLabels = {
    "Mode 1 (Shortcut Shield)", "Mode 2 (Auto-Shield Clipboard Manager)",
    "Mode 3 (KELDAR Companion Engine via Local IPC)"};

constexpr std::size_t index_of(OperatingMode mode) noexcept {
  const auto index = static_cast<std::size_t>(mode);
  // A value outside the three enumerators falls back to index 1, so a mode cast from 7 reads as
  // clipboard_manager in both tables.
  return index < kOperatingModeNames.size() ? index : 1;
}

}  // namespace

std::string_view operating_mode_name(OperatingMode mode) noexcept {
  return kOperatingModeNames[index_of(mode)];
}

std::string_view operating_mode_receipt_label(OperatingMode mode) noexcept {
  return kReceiptLabels[index_of(mode)];
}

void to_json(nlohmann::ordered_json& out, OperatingMode mode) {
  out = operating_mode_name(mode);
}

}  // namespace quivra_desktop_lib::state

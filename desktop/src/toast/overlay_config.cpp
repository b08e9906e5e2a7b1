/*
 * Reads the alert settings text into an OverlayNotificationConfig, validates it and writes it back
 * as JSON. parse_overlay_config lets nlohmann's parser check the syntax while a callback watches
 * the top-level keys for repeats. It then accepts either an object or an array of five values and
 * hands each value to read_field by its index in kKeys. read_field checks only JSON types, so a
 * parsed record can hold any duration or string until sanitize_in_place clamps the duration and
 * replaces unknown strings. to_json writes the keys in kKeys order, which both parse paths accept.
 */
#include "toast/overlay_config.hpp"

#include <array>
#include <limits>
#include <set>

namespace quivra_desktop_lib::toast {

namespace {

constexpr std::array<std::string_view, 7> kPositions = {
    "center",      "top_left",     "top_right",    "top_center",
    "bottom_left", "bottom_right", "bottom_center"};
constexpr std::array<std::string_view, 4> kStyles = {"lightbox", "big_banner", "small_banner",
                                                     "apple_notification"};
constexpr std::array<std::string_view, 3> kDeliveryModes = {"both", "apple_notification",
                                                            "native_always"};
// The index of each key here is the case number read_field switches on (0 enabled, 1 durationMs, 2
// to 4 the strings) and the order an array record must use, so reordering this array changes both.
constexpr std::array<std::string_view, 5> kKeys = {"enabled", "durationMs", "position", "style",
                                                   "deliveryMode"};

template <std::size_t N>
bool is_one_of(std::string_view value, const std::array<std::string_view, N>& allowed) {
  for (const auto a : allowed) {
    if (value == a) return true;
  }
  return false;
}

using Json = nlohmann::json;

// Reads the field at `index` (key order) from `value` into `config`.
std::expected<void, std::string> read_field(std::size_t index, const Json& value,
                                            OverlayNotificationConfig& config) {
  const auto wrong = [&] {
    return std::unexpected("invalid type for " + std::string(kKeys[index]));
  };
  switch (index) {
    case 0:
      if (!value.is_boolean()) return wrong();
      config.enabled = value.get<bool>();
      return {};
    case 1: {
      // Integers only: 3000.0 and 2500.5 are floats, as a strict reader sees them.
      if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        // Values above 4294967295 are rejected rather than cut down by the cast below.
        if (n > std::numeric_limits<std::uint32_t>::max()) return wrong();
        config.duration_ms = static_cast<std::uint32_t>(n);
        return {};
      }
      if (value.is_number_integer() && value.get<std::int64_t>() == 0) {  // "-0"
        config.duration_ms = 0;
        return {};
      }
      return wrong();
    }
    // Indices 2 to 4 are the three string fields, and any string is taken here; a value outside
    // the allowed sets is only replaced later by sanitize_in_place.
    default: {
      if (!value.is_string()) return wrong();
      std::string text = value.get<std::string>();
      if (index == 2) config.position = std::move(text);
      if (index == 3) config.style = std::move(text);
      if (index == 4) config.delivery_mode = std::move(text);
      return {};
    }
  }
}

}  // namespace

void OverlayNotificationConfig::sanitize_in_place() {
  // Example: 500 becomes 1000 and 20000 becomes 15000; a parsed 0 also becomes 1000.
  if (duration_ms < 1000) duration_ms = 1000;
  if (duration_ms > 15000) duration_ms = 15000;
  if (!is_one_of(position, kPositions)) position = "center";
  if (!is_one_of(style, kStyles)) style = "lightbox";
  if (!is_one_of(delivery_mode, kDeliveryModes)) delivery_mode = "native_always";
}

nlohmann::ordered_json to_json(const OverlayNotificationConfig& config) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["enabled"] = config.enabled;
  out["durationMs"] = config.duration_ms;
  out["position"] = config.position;
  out["style"] = config.style;
  out["deliveryMode"] = config.delivery_mode;
  return out;
}

std::expected<OverlayNotificationConfig, std::string> parse_overlay_config(std::string_view text) {
  bool repeated_key = false;
  std::set<std::string, std::less<>> seen;
  // Flags a repeat only for the five known keys at depth 1, the top-level object, so repeated
  // unknown keys and keys inside nested values pass; returning true keeps every parsed value.
  const Json::parser_callback_t watch_keys = [&](int depth, Json::parse_event_t event,
                                                 Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (is_one_of(key, kKeys) && !seen.insert(key).second) repeated_key = true;
    }
    return true;
  };
  // With exceptions off, malformed text or anything but white space after the value yields a
  // discarded value instead of throwing.
  const Json root = Json::parse(text.begin(), text.end(), watch_keys, /*allow_exceptions=*/false);
  if (root.is_discarded()) return std::unexpected("malformed settings JSON");
  if (repeated_key) return std::unexpected("duplicate settings key");

  OverlayNotificationConfig config;
  if (root.is_array()) {
    // An array must hold exactly five values, e.g. [true,3000,"center","lightbox","both"]; four or
    // six are rejected before any field is read.
    if (root.size() != kKeys.size()) return std::unexpected("settings array needs five values");
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
      if (auto read = read_field(i, root[i], config); !read) return std::unexpected(read.error());
    }
    return config;
  }
  if (!root.is_object()) return std::unexpected("settings must be an object");
  // Keys are looked up by name, so their order in the object does not matter and extra keys are
  // ignored; the first missing or mistyped key ends the parse.
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const auto it = root.find(std::string(kKeys[i]));
    if (it == root.end()) return std::unexpected("missing settings key " + std::string(kKeys[i]));
    if (auto read = read_field(i, *it, config); !read) return std::unexpected(read.error());
  }
  return config;
}

}  // namespace quivra_desktop_lib::toast

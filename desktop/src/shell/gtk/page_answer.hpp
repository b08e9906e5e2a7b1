#pragma once

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

// Reading what a window's page answers a script: numbers are believed only within what the
// answer can mean.
namespace quivra_desktop_lib::shell::gtk {

// The number under `key`, when it is one, finite and within low..high.
[[nodiscard]] inline std::optional<double> bounded_number(const nlohmann::json& object,
                                                          const char* key, double low,
                                                          double high) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!std::isfinite(value) || value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace quivra_desktop_lib::shell::gtk

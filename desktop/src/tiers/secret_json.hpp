#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "quivra_core/secret_string.hpp"

// JSON that carries user text: written straight into a wiping owner, and wiped before release.
namespace quivra_desktop_lib::tiers {

// Compact JSON text of `value` (strings escaped, other characters as UTF-8), written into a wiping
// owner so no growing buffer frees a copy unwiped. Nothing when a string is not valid UTF-8.
[[nodiscard]] std::optional<quivra_core::SecretString> dump_secret(
    const nlohmann::ordered_json& value);

// Wipes every string value inside `value` (not the keys), without recursion, so a tree that held
// user text leaves none behind when it is released.
void wipe_strings(nlohmann::ordered_json& value) noexcept;
void wipe_strings(nlohmann::json& value) noexcept;

}  // namespace quivra_desktop_lib::tiers

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app_handle.hpp"
#include "commands/command_bodies.hpp"
#include "commands/input_records.hpp"
#include "router/route_action.hpp"
#include "state/status_builder.hpp"

namespace quivra_desktop_lib::commands {

// The rule list holds at most this many rules, the built-in ones included.
inline constexpr std::size_t kMaxDestinationRules = 128;
inline constexpr std::size_t kRuleLabelMaxScalars = 128;
inline constexpr std::size_t kRulePlatformMaxScalars = 64;
// The platform of a rule added without one. Rule data, not a claim about the running system.
inline constexpr std::string_view kDefaultRulePlatform = "macOS \u00B7 Windows";
inline constexpr std::string_view kEmptyRuleLabelMessage = "Rule label cannot be empty.";
inline constexpr std::string_view kRuleLimitMessage =
    "Maximum destination rule limit (128) reached.";

// The status snapshot; `probe` asks the local engines with the state lock released. A worker
// thread only.
[[nodiscard]] CommandResult get_desktop_status(const AppHandle& app, const TierStatusProbe& probe);

// Appends a user rule "custom-{n}": label trimmed and cut to 128 characters (must not end up
// empty), pattern in its canonical form, platform (kDefaultRulePlatform when absent) trimmed and
// cut to 64 characters. Errors, in this order: kEmptyRuleLabelMessage, the pattern check's own
// text, kRuleLimitMessage; none changes the rules or the next id. Reply: all rules.
[[nodiscard]] CommandResult add_destination_rule(const AppHandle& app, const AddRuleInput& input);

// Sets the action of the rule with `id`, built-in rules included; an unknown id changes nothing.
// Reply: all rules.
[[nodiscard]] CommandResult update_destination_rule(const AppHandle& app, const std::string& id,
                                                    router::RouteAction action);

// The Markdown exposure receipt naming the platform backend's system. Changes nothing.
[[nodiscard]] CommandResult export_compliance_receipt(const AppHandle& app);

}  // namespace quivra_desktop_lib::commands

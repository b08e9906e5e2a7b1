/*
 * Command bodies for the status snapshot, the destination rule list and the compliance receipt.
 * The rule and receipt commands get the shared state through registered_state and do all their
 * work in one lock section. The rule commands reply with the whole list as ordered JSON. The
 * status command hands off to status_reply, which takes no lock here.
 */
#include "commands/rule_status_receipt_commands.hpp"

#include "commands/state_access.hpp"
#include "router/rule_pattern.hpp"
#include "support/text_limits.hpp"

namespace quivra_desktop_lib::commands {

CommandResult get_desktop_status(const AppHandle& app, const TierStatusProbe& probe) {
  return status_reply(app, probe);
}

CommandResult add_destination_rule(const AppHandle& app, const AddRuleInput& input) {
  // Label, pattern and platform are all checked before the lock is taken, so a bad input is
  // refused without touching the state.
  const std::string_view label = support::cut_to_scalars(input.label, kRuleLabelMaxScalars);
  if (label.empty()) return std::unexpected(std::string(kEmptyRuleLabelMessage));
  auto pattern = router::validate_rule_pattern(input.pattern);
  if (!pattern) return std::unexpected(std::move(pattern.error()));
  const std::string_view platform = support::cut_to_scalars(
      input.platform ? std::string_view(*input.platform) : kDefaultRulePlatform,
      kRulePlatformMaxScalars);

  auto shared = registered_state(app);
  if (!shared) return std::unexpected(std::move(shared.error()));
  const auto guard = lock_state(**shared);
  state::InnerState& inner = *guard;
  // Checked under the lock after the input checks, so a full list refuses even a valid rule; the
  // built-in rules count toward the limit.
  if (inner.rules.size() >= kMaxDestinationRules) {
    return std::unexpected(std::string(kRuleLimitMessage));
  }
  // take_rule_id is reached only after every check has passed, so a refused add never uses up an
  // id.
  inner.rules.push_back(router::DestinationRule{
      .id = inner.take_rule_id(),
      .label = std::string(label),
      .pattern = std::move(*pattern),
      .platform = std::string(platform),
      .action = input.action,
      .built_in = false,
  });
  return nlohmann::ordered_json(inner.rules);
}

CommandResult update_destination_rule(const AppHandle& app, const std::string& id,
                                      router::RouteAction action) {
  auto shared = registered_state(app);
  if (!shared) return std::unexpected(std::move(shared.error()));
  const auto guard = lock_state(**shared);
  // Every rule with a matching id is changed; no match leaves the list as it was and still replies
  // with it.
  for (router::DestinationRule& rule : guard->rules) {
    if (rule.id == id) rule.action = action;
  }
  return nlohmann::ordered_json(guard->rules);
}

CommandResult export_compliance_receipt(const AppHandle& app) {
  auto shared = registered_state(app);
  if (!shared) return std::unexpected(std::move(shared.error()));
  // The platform text is fetched before the lock is taken; only the render runs under it.
  const std::string& os = app.platform().display_texts().os;
  const auto guard = lock_state(**shared);
  return guard->render_compliance_receipt(os, app.clock());
}

}  // namespace quivra_desktop_lib::commands

/*
 * Decides the route for a paste target and whether real values may go back into it. Each entry
 * point canonicalizes the identifier once, then matches it against every rule's comma-separated
 * pattern, piece by piece, in canonical form. Trust needs both a passthrough resolution and
 * membership of the fixed list or of a user passthrough rule.
 */
#include "router/route_resolution.hpp"

#include <optional>
#include <string>

#include "app_identity.hpp"
#include "router/builtin_rules.hpp"
#include "router/canonical_token.hpp"

namespace quivra_desktop_lib::router {

namespace {

// Whole-token match only: "code" matches the piece "code" but not "code.exe", because each piece
// is trimmed and compared in full.
bool pattern_lists(std::string_view pattern, std::string_view canonical) {
  return any_pattern_piece(pattern, [canonical](std::string_view piece) {
    return has_canonical_form(piece, canonical);
  });
}

RouteAction resolve_canonical(std::string_view canonical, std::span<const DestinationRule> rules,
                              RouteAction default_route) {
  // Identifiers that name no application are never passed through. Example: with default
  // passthrough or pseudonymise they get pseudonymise, while with ocr_mask or fail_closed they
  // keep that default.
  if (canonical.empty() || is_process_placeholder(canonical)) {
    return default_route == RouteAction::ocr_mask || default_route == RouteAction::fail_closed
               ? default_route
               : RouteAction::pseudonymise;
  }
  std::optional<RouteAction> matched;
  for (const DestinationRule& rule : rules) {
    if (!pattern_lists(rule.pattern, canonical)) continue;
    // The first match is taken as is and later matches can only raise it. Example: a pseudonymise
    // rule and a fail_closed rule both listing "slack" give fail_closed.
    matched = matched ? most_severe(*matched, rule.action) : rule.action;
  }
  // No rule lists the identifier, so the caller's default decides, which may be passthrough.
  return matched.value_or(default_route);
}

}  // namespace

RouteAction resolve_route(std::string_view identifier, std::span<const DestinationRule> rules,
                          RouteAction default_route) {
  return resolve_canonical(canonicalize_token(identifier), rules, default_route);
}

bool is_trusted_local_for_rules(std::string_view identifier, std::span<const DestinationRule> rules,
                                RouteAction default_route) {
  const std::string canonical = canonicalize_token(identifier);
  if (canonical.empty() || is_process_placeholder(canonical)) return false;
  // This check comes first, so a user rule of higher severity listing a trusted application, such
  // as "winword.exe" under pseudonymise, removes its trust.
  if (resolve_canonical(canonical, rules, default_route) != RouteAction::passthrough) return false;
  if (is_in_trusted_local_list(canonical)) return true;
  // Only user rules count in this loop, because the tokens of the built-in passthrough rules are
  // already covered by the fixed list.
  for (const DestinationRule& rule : rules) {
    if (!rule.built_in && rule.action == RouteAction::passthrough &&
        pattern_lists(rule.pattern, canonical)) {
      return true;
    }
  }
  return false;
}

bool is_trusted_local_workspace(std::string_view identifier) {
  const std::string canonical = canonicalize_token(identifier);
  return !canonical.empty() && !is_process_placeholder(canonical) &&
         is_in_trusted_local_list(canonical);
}

bool is_quivra_self(const platform::FrontmostApp& app) {
  // Computed once on first call; the language makes initialization of a function-local static
  // thread-safe.
  static const std::string own = canonicalize_token(kOwnBundleIdentifier);
  const std::string canonical = canonicalize_token(app.identifier);
  // The empty check is needed so that an empty identifier is not taken for this application.
  return !canonical.empty() &&
         (canonical == "quivra.exe" || canonical == "quivra-desktop.exe" || canonical == own);
}

}  // namespace quivra_desktop_lib::router

#include "ipc_socket/socket_handling.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app_identity.hpp"
#include "ipc_socket/socket_protocol.hpp"
#include "router/route_resolution.hpp"
#include "state/owned_clipboard_release.hpp"
#include "state/tier2_outside_lock.hpp"
#include "support/utf8.hpp"
#include "tiers/secret_json.hpp"
#include "tiers/tier2_prefetch.hpp"
#include "tiers/tier_orchestration.hpp"

namespace quivra_desktop_lib::ipc_socket {

namespace {

using nlohmann::ordered_json;
using quivra_core::SecretString;
using state::InnerState;
using Guard = state::DesktopState::Guard;

constexpr std::size_t kMaxInputBytes = 524'288;

std::string_view view(const support::ArgString& text) {
  return {text.data(), text.size()};
}

ordered_json error_reply(std::string_view message) {
  return ordered_json{{"ok", false}, {"error", message}};
}

// The reply as a line in wiping memory; the tree's strings are wiped too. A reply that cannot be
// written (a string that is not UTF-8) gives its fixed stand-in.
SecretString finish(ordered_json reply, std::string_view fallback) {
  auto text = tiers::dump_secret(reply);
  tiers::wipe_strings(reply);
  SecretString line = text ? std::move(*text) : SecretString(fallback);
  line.push_back('\n');
  return line;
}

SecretString ping(InnerState& state) {
  const bool shredded = state.vault.check_ttl_and_shred();
  const std::size_t size = shredded ? 0 : state.vault.len();
  return finish(ordered_json{{"ok", true},
                             {"app", "quivra-desktop"},
                             {"version", kAppVersion},
                             {"vault_size", size},
                             {"vault_shredded", shredded}},
                R"({"ok":true})");
}

SecretString shred(InnerState& state, platform::DesktopPlatform& platform) {
  state::release_owned_clipboard(state, platform);
  state.shred_all_ram();
  state.last_event_summary =
      "RAM Vault, History & owned OS clipboard zeroized via local IPC shred.";
  return finish(ordered_json{{"ok", true}, {"shredded", true}}, R"({"ok":true})");
}

ordered_json sanitize_reply(bool blocked, const std::optional<std::string>& reason,
                            std::string_view text, std::size_t spans, std::uint64_t elapsed_us,
                            const ordered_json& route, const ordered_json& trusted) {
  return ordered_json{{"ok", true},
                      {"blocked", blocked},
                      {"block_reason", reason ? ordered_json(*reason) : ordered_json(nullptr)},
                      {"sanitized_text", text},
                      {"spans_count", spans},
                      {"spans", spans},
                      {"elapsed_us", elapsed_us},
                      {"route_action", route},
                      {"trusted_local", trusted}};
}

std::string milliseconds_text(std::uint64_t micros) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(micros) / 1000.0);
  return text;
}

// The lock of one request: a fault is repaired by a wipe, the status sentence left as it is.
state::DesktopState::Guard lock_for_request(state::DesktopState& shared) {
  auto guard = shared.lock_raw();
  if (guard.poisoned()) {
    guard->shred_all_ram();
    shared.clear_fault();
  }
  return guard;
}

SecretString shredded_sanitize_reply() {
  return finish(
      sanitize_reply(true, "SessionVault has been cryptographically shredded (HTTP 410 Gone).", "",
                     0, 0, nullptr, nullptr),
      R"({"ok":false})");
}

SecretString sanitize(state::DesktopState& shared, std::optional<Guard>& guard,
                      SocketRequest& request, const tiers::TierEnvironment& tiers) {
  InnerState& state = **guard;
  if (request.text.size() > kMaxInputBytes) {
    state.counters.fail_closed_blocks += 1;
    return finish(sanitize_reply(true, "Fail-closed: IPC payload exceeds 512 KB cap.", "", 0, 0,
                                 "fail_closed", false),
                  R"({"ok":false})");
  }
  if (state.vault.check_ttl_and_shred()) return shredded_sanitize_reply();
  // A request may raise the strictness above the state's policy, never lower it.
  state::PolicyMode mode = state.policy_mode;
  if (request.mode) {
    auto requested = state::parse_policy_mode(*request.mode);
    if (!requested) return finish(error_reply(requested.error()), R"({"ok":false})");
    mode = std::max(mode, *requested);
  }
  ordered_json route_json = nullptr;
  ordered_json trusted_json = nullptr;
  if (request.target_bundle_id) {
    const std::string& target = *request.target_bundle_id;
    const auto route = router::resolve_route(target, state.rules, state.default_route());
    const bool trusted =
        route == router::RouteAction::passthrough && router::is_trusted_local_workspace(target);
    route_json = route;
    trusted_json = trusted;
    mode = std::max(mode, state::policy_for_route(route));
  }
  const auto config = state.engine_config(mode);
  const tiers::TierConfig tier_settings = state.tiers;
  auto prefetch = state::tier2_outside_lock(
      guard, [&shared] { return lock_for_request(shared); }, view(request.text), config,
      tier_settings, tiers);
  // Answered as if the request had come after the shred.
  if (!prefetch) return shredded_sanitize_reply();
  auto outcome = tiers::scrub_without_tier3(view(request.text), config, tier_settings,
                                            *prefetch ? &**prefetch : nullptr, state.vault, tiers);
  request.text.clear();
  state.record_sanitize(outcome, true);
  if (outcome.blocked) {
    state.last_event_summary =
        outcome.block_reason.value_or("Blocked by Layer-7 Fail-Closed policy (IPC).");
  } else if (!outcome.spans.empty()) {
    state.last_event_summary = "KELDAR Companion scrubbed " + std::to_string(outcome.spans.size()) +
                               " span(s) in " + milliseconds_text(outcome.elapsed_us) + " ms";
  }
  return finish(sanitize_reply(outcome.blocked, outcome.block_reason, outcome.sanitized_text.view(),
                               outcome.spans.size(), outcome.elapsed_us, route_json, trusted_json),
                R"({"ok":false})");
}

ordered_json rehydrate_reply(bool ok, std::string_view text, std::uint64_t restored,
                             std::uint64_t withheld, bool refused) {
  return ordered_json{{"ok", ok},
                      {"text", text},
                      {"restored_count", restored},
                      {"restored", restored},
                      {"withheld_linkctx", withheld},
                      {"refused_shredded", refused}};
}

SecretString rehydrate(InnerState& state, const SocketRequest& request) {
  if (request.text.size() > kMaxInputBytes) {
    return finish(error_reply("Fail-closed: IPC rehydrate payload exceeds 512 KB cap."),
                  R"({"ok":false})");
  }
  if (state.vault.check_ttl_and_shred()) {
    return finish(rehydrate_reply(false, view(request.text), 0, 0, true),
                  R"({"ok":false,"refused_shredded":true})");
  }
  auto outcome = state.vault.rehydrate_with_linkctx(view(request.text));
  // The counts stand for what the reply held, also when its output is refused below.
  state.counters.linkctx_withheld += outcome.withheld_in_links;
  state.counters.auto_rehydrated_count += outcome.restored;
  if (outcome.output_limit_exceeded) {
    return finish(error_reply("Fail-closed: rehydrated output exceeds safe expansion bound."),
                  R"({"ok":false})");
  }
  if (outcome.restored > 0) {
    state.last_event_summary = "KELDAR Companion rehydrated " + std::to_string(outcome.restored) +
                               " token(s) (" + std::to_string(outcome.withheld_in_links) +
                               " LinkCtx withheld)";
  }
  return finish(rehydrate_reply(true, outcome.text.view(), outcome.restored,
                                outcome.withheld_in_links, false),
                R"({"ok":false})");
}

}  // namespace

SecretString handle_request_line(std::string_view line, const SocketServices& services) {
  if (!support::is_valid_utf8(line)) return SecretString(kInvalidUtf8Reply);
  auto request = read_socket_request(line);
  if (!request) return finish(error_reply("Malformed JSON request."), R"({"ok":false})");

  std::optional<Guard> guard(lock_for_request(services.state));
  InnerState& state = **guard;
  if (request->op == "ping") return ping(state);
  if (request->op == "shred") return shred(state, services.platform);
  if (request->op == "sanitize") return sanitize(services.state, guard, *request, services.tiers);
  if (request->op == "rehydrate") return rehydrate(state, *request);
  return finish(error_reply("Unknown IPC op: " + request->op), R"({"ok":false})");
}

}  // namespace quivra_desktop_lib::ipc_socket

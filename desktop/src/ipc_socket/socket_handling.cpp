/*
 * Answers one line from the companion socket. The line is checked as UTF-8, read as a request and
 * dispatched under the state's lock to ping, shred, sanitize or rehydrate, each returning a
 * line-feed-ended JSON reply in a SecretString. Replies without user text are built as a JSON tree
 * and written by finish; replies that carry user text are written field by field by ReplyLine.
 * Sanitize may drop the lock for Tier 2 through tier2_outside_lock and take it back with
 * lock_for_request, which also repairs a poisoned lock by shredding all in-memory data.
 */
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
#include "support/json_text.hpp"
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

// 524,288 bytes is 512 KiB, the cap named in the error messages; it is checked on bytes, not
// characters.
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
  // The tree's strings are wiped once the line is written, before the tree is destroyed.
  tiers::wipe_strings(reply);
  SecretString line = text ? std::move(*text) : SecretString(fallback);
  // Every reply, the fallback included, ends with a line feed so the peer can read it as one line.
  line.push_back('\n');
  return line;
}

SecretString ping(InnerState& state) {
  // When this shreds the vault, the reply reports size 0 rather than reading len.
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
  // Our own clipboard item is released before all in-memory data is shredded, with the lock still
  // held.
  state::release_owned_clipboard(state, platform);
  state.shred_all_ram();
  state.last_event_summary =
      "RAM Vault, History & owned OS clipboard zeroized via local IPC shred.";
  return finish(ordered_json{{"ok", true}, {"shredded", true}}, R"({"ok":true})");
}

// A reply object written field by field straight into wiping memory, for the replies that carry
// user text: no tree holds another copy of it, and it is escaped in runs. Spelled as `finish`
// spells a tree; a string that is not UTF-8 gives the fixed stand-in.
class ReplyLine {
 public:
  // 256 bytes beyond the text are reserved for keys, punctuation and numbers.
  explicit ReplyLine(std::size_t text_bytes)
      : line_(SecretString::with_capacity(text_bytes + 256)) {
    line_.push_back('{');
  }

  ReplyLine& text(std::string_view key, std::string_view value) {
    name(key);
    line_.push_back('"');
    // The escape call comes first so it always runs, and valid_ stays false once any value fails.
    valid_ = support::append_json_escaped(value, line_) && valid_;
    line_.push_back('"');
    return *this;
  }
  ReplyLine& boolean(std::string_view key, bool value) {
    name(key);
    line_.append(value ? "true" : "false");
    return *this;
  }
  ReplyLine& number(std::string_view key, std::uint64_t value) {
    name(key);
    line_.append(std::to_string(value));
    return *this;
  }
  ReplyLine& null(std::string_view key) {
    name(key);
    line_.append("null");
    return *this;
  }
  // A value without user text (a route, a flag, null).
  ReplyLine& plain(std::string_view key, const ordered_json& value) {
    name(key);
    // Only values without user text come here, so the ordinary dump is used.
    line_.append(value.dump());
    return *this;
  }

  SecretString finish(std::string_view fallback) && {
    if (!valid_) {
      // The partial line is dropped; the fallback carries its own braces, e.g. {"ok":false}
      // followed by the line feed.
      line_ = SecretString(fallback);
    } else {
      line_.push_back('}');
    }
    line_.push_back('\n');
    return std::move(line_);
  }

 private:
  void name(std::string_view key) {
    // A size above 1 means a field follows the '{', so a comma separates; the first field gets
    // none.
    if (line_.size() > 1) line_.push_back(',');
    line_.push_back('"');
    line_.append(key);
    line_.append("\":");
  }

  SecretString line_;
  bool valid_ = true;
};

// spans is written under both "spans_count" and "spans"; route and trusted stay null when the
// request named no target.
SecretString sanitize_reply(bool blocked, const std::optional<std::string>& reason,
                            std::string_view text, std::size_t spans, std::uint64_t elapsed_us,
                            const ordered_json& route, const ordered_json& trusted) {
  ReplyLine reply(text.size());
  reply.boolean("ok", true).boolean("blocked", blocked);
  if (reason) {
    reply.text("block_reason", *reason);
  } else {
    reply.null("block_reason");
  }
  return std::move(reply.text("sanitized_text", text)
                       .number("spans_count", spans)
                       .number("spans", spans)
                       .number("elapsed_us", elapsed_us)
                       .plain("route_action", route)
                       .plain("trusted_local", trusted))
      .finish(R"({"ok":false})");
}

std::string milliseconds_text(std::uint64_t micros) {
  char text[32];
  // E.g. 1234 µs gives "1.23".
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(micros) / 1000.0);
  return text;
}

// The lock of one request: a fault is repaired by a wipe, the status sentence left as it is.
state::DesktopState::Guard lock_for_request(state::DesktopState& shared) {
  // The guard is returned even when the lock is poisoned, so the check below can repair it.
  auto guard = shared.lock_raw();
  if (guard.poisoned()) {
    // Only the data is wiped and the fault cleared; last_event_summary is not touched.
    guard->shred_all_ram();
    shared.clear_fault();
  }
  return guard;
}

SecretString shredded_sanitize_reply() {
  // Empty text, zero counts and null route fields, with blocked set and the reason naming the
  // shred.
  return sanitize_reply(true, "SessionVault has been cryptographically shredded (HTTP 410 Gone).",
                        "", 0, 0, nullptr, nullptr);
}

SecretString sanitize(state::DesktopState& shared, std::optional<Guard>& guard,
                      SocketRequest& request, const tiers::TierEnvironment& tiers) {
  InnerState& state = **guard;
  // Checked before the vault is touched, and counted as a fail-closed block.
  if (request.text.size() > kMaxInputBytes) {
    state.counters.fail_closed_blocks += 1;
    return sanitize_reply(true, "Fail-closed: IPC payload exceeds 512 KB cap.", "", 0, 0,
                          "fail_closed", false);
  }
  if (state.vault.check_ttl_and_shred()) return shredded_sanitize_reply();
  // A request may raise the strictness above the state's policy, never lower it.
  state::PolicyMode mode = state.policy_mode;
  if (request.mode) {
    auto requested = state::parse_policy_mode(*request.mode);
    // A mode the parser rejects is answered with the parser's own error text.
    if (!requested) return finish(error_reply(requested.error()), R"({"ok":false})");
    // The enum's order ranks strictness, so the larger of the two is kept.
    mode = std::max(mode, *requested);
  }
  ordered_json route_json = nullptr;
  ordered_json trusted_json = nullptr;
  if (request.target_bundle_id) {
    const std::string& target = *request.target_bundle_id;
    const auto route = router::resolve_route(target, state.rules, state.default_route());
    // A target counts as trusted only when its route is passthrough and it is a trusted local
    // workspace.
    const bool trusted =
        route == router::RouteAction::passthrough && router::is_trusted_local_workspace(target);
    route_json = route;
    trusted_json = trusted;
    // The route's policy can likewise only raise the mode.
    mode = std::max(mode, state::policy_for_route(route));
  }
  // The config and tier settings are taken by value before the lock may be released, so the scrub
  // uses the settings seen here.
  const auto config = state.engine_config(mode);
  const tiers::TierConfig tier_settings = state.tiers;
  // The guard may be released for the Tier 2 call and taken back through lock_for_request. An
  // empty outer result means a shred ran meanwhile; an empty inner result means no Tier 2 result,
  // and the scrub runs without one.
  auto prefetch = state::tier2_outside_lock(
      guard, [&shared] { return lock_for_request(shared); }, view(request.text), config,
      tier_settings, tiers);
  // Answered as if the request had come after the shred.
  if (!prefetch) return shredded_sanitize_reply();
  auto outcome = tiers::scrub_without_tier3(view(request.text), config, tier_settings,
                                            *prefetch ? &**prefetch : nullptr, state.vault, tiers);
  // The request's copy of the user text is cleared as soon as the scrub has used it.
  request.text.clear();
  state.record_sanitize(outcome, true);
  if (outcome.blocked) {
    state.last_event_summary =
        outcome.block_reason.value_or("Blocked by Layer-7 Fail-Closed policy (IPC).");
  } else if (!outcome.spans.empty()) {
    state.last_event_summary = "KELDAR Companion scrubbed " + std::to_string(outcome.spans.size()) +
                               " span(s) in " + milliseconds_text(outcome.elapsed_us) + " ms";
  }
  return sanitize_reply(outcome.blocked, outcome.block_reason, outcome.sanitized_text.view(),
                        outcome.spans.size(), outcome.elapsed_us, route_json, trusted_json);
}

SecretString rehydrate_reply(bool ok, std::string_view text, std::uint64_t restored,
                             std::uint64_t withheld, bool refused, std::string_view fallback) {
  // The restored count is written under both "restored_count" and "restored".
  return std::move(ReplyLine(text.size())
                       .boolean("ok", ok)
                       .text("text", text)
                       .number("restored_count", restored)
                       .number("restored", restored)
                       .number("withheld_linkctx", withheld)
                       .boolean("refused_shredded", refused))
      .finish(fallback);
}

SecretString rehydrate(InnerState& state, const SocketRequest& request) {
  if (request.text.size() > kMaxInputBytes) {
    return finish(error_reply("Fail-closed: IPC rehydrate payload exceeds 512 KB cap."),
                  R"({"ok":false})");
  }
  if (state.vault.check_ttl_and_shred()) {
    // The input text is returned unchanged with ok false and refused_shredded true; the fallback
    // keeps that flag.
    return rehydrate_reply(false, view(request.text), 0, 0, true,
                           R"({"ok":false,"refused_shredded":true})");
  }
  auto outcome = state.vault.rehydrate_with_linkctx(view(request.text));
  // The counts stand for what the reply held, also when its output is refused below.
  state.counters.linkctx_withheld += outcome.withheld_in_links;
  state.counters.auto_rehydrated_count += outcome.restored;
  if (outcome.output_limit_exceeded) {
    // The rehydrated text is not returned at all; only the error goes back.
    return finish(error_reply("Fail-closed: rehydrated output exceeds safe expansion bound."),
                  R"({"ok":false})");
  }
  if (outcome.restored > 0) {
    state.last_event_summary = "KELDAR Companion rehydrated " + std::to_string(outcome.restored) +
                               " token(s) (" + std::to_string(outcome.withheld_in_links) +
                               " LinkCtx withheld)";
  }
  return rehydrate_reply(true, outcome.text.view(), outcome.restored, outcome.withheld_in_links,
                         false, R"({"ok":false})");
}

}  // namespace

SecretString handle_request_line(std::string_view line, const SocketServices& services) {
  // Invalid UTF-8 gets a fixed reply before any parsing or locking.
  if (!support::is_valid_utf8(line)) return SecretString(kInvalidUtf8Reply);
  auto request = read_socket_request(line);
  if (!request) return finish(error_reply("Malformed JSON request."), R"({"ok":false})");

  // The guard is held in an optional so a shred can release it early and sanitize can pass it on
  // to be released and retaken.
  std::optional<Guard> guard(lock_for_request(services.state));
  InnerState& state = **guard;
  if (request->op == "ping") return ping(state);
  if (request->op == "shred") {
    SecretString reply = shred(state, services.platform);
    guard.reset();
    // Text selected in a page would still paste with a middle click.
    if (services.shell != nullptr) services.shell->release_primary_selection();
    return reply;
  }
  if (request->op == "sanitize") return sanitize(services.state, guard, *request, services.tiers);
  if (request->op == "rehydrate") return rehydrate(state, *request);
  // The unknown op's name is echoed in the error.
  return finish(error_reply("Unknown IPC op: " + request->op), R"({"ok":false})");
}

}  // namespace quivra_desktop_lib::ipc_socket

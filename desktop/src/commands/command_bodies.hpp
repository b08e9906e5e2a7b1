#pragma once

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app_handle.hpp"
#include "commands/input_records.hpp"
#include "router/route_action.hpp"
#include "support/arg_json.hpp"

namespace quivra_desktop_lib::commands {

// What a command body returns: the reply value, or the short English text the page shows.
using CommandResult = std::expected<nlohmann::ordered_json, std::string>;

// The body of every command, with its arguments already read. Bodies find the shared objects they
// need (state, engine manager, alert slot) through the application handle. A command whose body is
// empty is not recognised, so a shell built before a body exists reports it as not found.
// User text arrives in wiping strings, moved out of the argument tree.
struct CommandBodies {
  template <typename... Args>
  using Body = std::function<CommandResult(const AppHandle&, Args...)>;

  Body<> get_desktop_status;
  Body<support::ArgString, std::optional<support::ArgString>> sanitize_text;  // input, modeOverride
  Body<support::ArgString> rehydrate_text;                                    // input
  Body<> sanitize_clipboard_now;
  Body<> rehydrate_clipboard_now;
  Body<support::ArgString, std::optional<bool>> copy_text_local;  // text, concealFromHistory
  Body<ShieldSettingsInput> set_shield_settings;                  // settings
  Body<> list_clipboard_history;
  Body<std::string, bool> copy_history_entry;  // id, useSafeTwin
  Body<std::string> toggle_pin_history;        // id
  Body<std::string> delete_history_entry;      // id
  Body<> clear_clipboard_history;
  Body<support::ArgString> simulate_ai_copy_rehydrate;  // aiReply
  Body<> get_hud_context;
  Body<> open_quick_paste_hud;
  Body<> hide_quick_paste_hud;
  Body<std::string, bool> hud_paste_entry;  // id, forceSafeTwin
  Body<> get_last_toast_payload;
  Body<> hide_toast_overlay;
  Body<std::string> preview_clipboard_alert;                       // kind
  Body<std::string, router::RouteAction> update_destination_rule;  // id, action
  Body<AddRuleInput> add_destination_rule;                         // input
  Body<> list_vault_metadata;
  Body<> shred_vault;
  Body<> reset_vault;
  Body<> probe_tier_engines;
  Body<> get_local_engines_status;
  Body<std::string> install_and_start_engine;  // engineId
  Body<std::string> start_local_engine;        // engineId
  Body<std::string> stop_local_engine;         // engineId
  Body<std::string> uninstall_local_engine;    // engineId
  Body<> export_compliance_receipt;
};

}  // namespace quivra_desktop_lib::commands

/*
 * Routes a shell invocation by its name to the matching body in CommandBodies, after reading its
 * JSON arguments into typed values. A fixed table gives each command its name, whether it runs on
 * the caller's thread or on the async runtime, and a binder. The binder checks that the body
 * exists and packs the read arguments into one callable. Synchronous commands bind, run, reply and
 * then wipe the stack. Asynchronous ones check the body first, then bind on a task thread and run
 * the body on the blocking pool, which sends the reply. An unknown name or an empty body returns
 * false, so the shell reports the command as not found.
 */
#include "commands/dispatcher.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <variant>

#include "commands/value_readers.hpp"
#include "support/stack_wipe.hpp"

namespace quivra_desktop_lib::commands {

namespace {

// Where a body runs: sync on the thread that dispatches, async on the runtime's task pool and then
// its blocking pool.
enum class Runs { sync, async };

// A body with its arguments read, ready to run.
using BoundBody = std::move_only_function<CommandResult()>;
// The body slot is empty; the dispatcher then returns false rather than replying.
struct NoBody {};
// A missing or malformed argument; its text becomes the whole error reply.
struct ArgumentError {
  std::string text;
};
using Binding = std::variant<NoBody, ArgumentError, BoundBody>;

using Binder = Binding (*)(const std::shared_ptr<const CommandBodies>&, const AppHandle&,
                           support::ArgJson& args, std::string_view command);

// One command's entry; `name` is also the command text that binders put into argument errors.
struct CommandRow {
  std::string_view name;
  Runs runs;
  // Reply when an asynchronous body did not complete; "{}" takes the runtime's description.
  std::string_view join_failure;
  Binder bind;
};

// For command sanitize_text with its key input absent, the text reads: invalid args `input` for
// command `sanitize_text`: missing required key input.
std::string argument_error(std::string_view command, std::string_view key,
                           std::string_view problem) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(problem);
}

// Reads one argument. Absent or null gives no value for an optional argument and an error for a
// required one; a value of the wrong shape is always an error.
template <typename Reader>
auto read_arg(support::ArgJson& args, std::string_view command, std::string_view key, bool optional,
              Reader reader)
    -> std::expected<
        std::optional<typename std::invoke_result_t<Reader, support::ArgJson&>::value_type>,
        ArgumentError> {
  // By the time this runs, `args` is always an object, because dispatch_command replaces a
  // non-object value with an empty one.
  const auto member = args.find(key);
  if (member == args.end() || member->is_null()) {
    if (optional) return std::nullopt;
    return std::unexpected(
        ArgumentError{argument_error(command, key, "missing required key " + std::string(key))});
  }
  // The reader gets the member itself rather than a copy, so it can move the value out of the
  // tree.
  auto value = reader(*member);
  if (!value)
    return std::unexpected(ArgumentError{argument_error(command, key, value.error().message())});
  // A present value is wrapped in an optional even for a required argument; the binders unwrap it
  // when the argument is not optional.
  return std::optional(std::move(*value));
}

// Reads a string argument and copies it into a plain std::string, as used for ids, kinds and
// engine ids.
std::expected<std::string, ReadError> read_id_text(support::ArgJson& value) {
  auto text = take_string(value);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::string(text->data(), text->size());
}

// Binders, one per argument list. Each checks that the body exists before reading anything.
template <auto Member>
Binding bind_none(const std::shared_ptr<const CommandBodies>& bodies, const AppHandle& app,
                  support::ArgJson&, std::string_view) {
  // The member is tested before anything is read, so the async path can call a binder with empty
  // args just to learn whether the body exists.
  if (!((*bodies).*Member)) return NoBody{};
  // The lambda holds its own shared_ptr, so the bodies stay alive while the job waits in a queue.
  return BoundBody([bodies, app] { return ((*bodies).*Member)(app); });
}

// One argument, `Key` naming it, read by `Reader`.
template <auto Member, const std::string_view* Key, auto Reader, bool Optional>
Binding bind_one(const std::shared_ptr<const CommandBodies>& bodies, const AppHandle& app,
                 support::ArgJson& args, std::string_view command) {
  if (!((*bodies).*Member)) return NoBody{};
  auto value = read_arg(args, command, *Key, Optional, Reader);
  if (!value) return std::move(value.error());
  // For an optional argument the body takes a std::optional, so the optional itself is captured;
  // for a required one the bare value inside it is captured.
  if constexpr (Optional) {
    return BoundBody([bodies, app, v = std::move(*value)]() mutable {
      return ((*bodies).*Member)(app, std::move(v));
    });
  } else {
    return BoundBody([bodies, app, v = std::move(**value)]() mutable {
      return ((*bodies).*Member)(app, std::move(v));
    });
  }
}

// Two arguments, read in order.
template <auto Member, const std::string_view* Key1, auto Reader1, bool Optional1,
          const std::string_view* Key2, auto Reader2, bool Optional2>
Binding bind_two(const std::shared_ptr<const CommandBodies>& bodies, const AppHandle& app,
                 support::ArgJson& args, std::string_view command) {
  if (!((*bodies).*Member)) return NoBody{};
  // If the first argument fails, its error is returned and the second argument is never read.
  auto first = read_arg(args, command, *Key1, Optional1, Reader1);
  if (!first) return std::move(first.error());
  auto second = read_arg(args, command, *Key2, Optional2, Reader2);
  if (!second) return std::move(second.error());
  // Yields either the whole optional or the value inside it, chosen at compile time from the
  // bool_constant tag. It returns an rvalue reference, so the init-captures below move out of
  // `first` and `second`.
  auto pick = [](auto& read, auto is_optional) -> decltype(auto) {
    if constexpr (decltype(is_optional)::value) {
      return std::move(read);
    } else {
      return std::move(*read);
    }
  };
  return BoundBody([bodies, app, a = pick(*first, std::bool_constant<Optional1>{}),
                    b = pick(*second, std::bool_constant<Optional2>{})]() mutable {
    return ((*bodies).*Member)(app, std::move(a), std::move(b));
  });
}

// Argument keys of the JSON object. Binders take them by address as template arguments, so each
// key needs static storage.
constexpr std::string_view kInput = "input";
constexpr std::string_view kModeOverride = "modeOverride";
constexpr std::string_view kText = "text";
constexpr std::string_view kConceal = "concealFromHistory";
constexpr std::string_view kSettings = "settings";
constexpr std::string_view kId = "id";
constexpr std::string_view kUseSafeTwin = "useSafeTwin";
constexpr std::string_view kForceSafeTwin = "forceSafeTwin";
constexpr std::string_view kAiReply = "aiReply";
constexpr std::string_view kKind = "kind";
constexpr std::string_view kAction = "action";
constexpr std::string_view kEngineId = "engineId";

// Built once, on the first call. The row order fixes the order of command_names. The size 32 must
// equal the number of rows; fewer rows would leave value-initialised rows with an empty name and a
// null binder.
const std::array<CommandRow, 32>& command_table() {
  static const std::array<CommandRow, 32> table = {{
      {"get_desktop_status", Runs::async, "Status task join error: {}",
       &bind_none<&CommandBodies::get_desktop_status>},
      {"sanitize_text", Runs::async, "Sanitize task join error: {}",
       &bind_two<&CommandBodies::sanitize_text, &kInput, &take_string, false, &kModeOverride,
                 &take_string, true>},
      {"rehydrate_text", Runs::sync, "",
       &bind_one<&CommandBodies::rehydrate_text, &kInput, &take_string, false>},
      {"sanitize_clipboard_now", Runs::async, "Clipboard scrub task join error: {}",
       &bind_none<&CommandBodies::sanitize_clipboard_now>},
      {"rehydrate_clipboard_now", Runs::async, "Clipboard rehydrate task join error: {}",
       &bind_none<&CommandBodies::rehydrate_clipboard_now>},
      {"copy_text_local", Runs::sync, "",
       &bind_two<&CommandBodies::copy_text_local, &kText, &take_string, false, &kConceal,
                 &read_bool, true>},
      {"set_shield_settings", Runs::async, "Settings task join error: {}",
       &bind_one<&CommandBodies::set_shield_settings, &kSettings, &read_shield_settings_input,
                 false>},
      {"list_clipboard_history", Runs::sync, "",
       &bind_none<&CommandBodies::list_clipboard_history>},
      {"copy_history_entry", Runs::sync, "",
       &bind_two<&CommandBodies::copy_history_entry, &kId, &read_id_text, false, &kUseSafeTwin,
                 &read_bool, false>},
      {"toggle_pin_history", Runs::sync, "",
       &bind_one<&CommandBodies::toggle_pin_history, &kId, &read_id_text, false>},
      {"delete_history_entry", Runs::sync, "",
       &bind_one<&CommandBodies::delete_history_entry, &kId, &read_id_text, false>},
      {"clear_clipboard_history", Runs::async, "Clear history task join error: {}",
       &bind_none<&CommandBodies::clear_clipboard_history>},
      {"simulate_ai_copy_rehydrate", Runs::sync, "",
       &bind_one<&CommandBodies::simulate_ai_copy_rehydrate, &kAiReply, &take_string, false>},
      {"get_hud_context", Runs::sync, "", &bind_none<&CommandBodies::get_hud_context>},
      {"open_quick_paste_hud", Runs::sync, "", &bind_none<&CommandBodies::open_quick_paste_hud>},
      {"hide_quick_paste_hud", Runs::sync, "", &bind_none<&CommandBodies::hide_quick_paste_hud>},
      {"hud_paste_entry", Runs::sync, "",
       &bind_two<&CommandBodies::hud_paste_entry, &kId, &read_id_text, false, &kForceSafeTwin,
                 &read_bool, false>},
      {"get_last_toast_payload", Runs::sync, "",
       &bind_none<&CommandBodies::get_last_toast_payload>},
      {"hide_toast_overlay", Runs::sync, "", &bind_none<&CommandBodies::hide_toast_overlay>},
      {"preview_clipboard_alert", Runs::sync, "",
       &bind_one<&CommandBodies::preview_clipboard_alert, &kKind, &read_id_text, false>},
      {"update_destination_rule", Runs::sync, "",
       &bind_two<&CommandBodies::update_destination_rule, &kId, &read_id_text, false, &kAction,
                 &read_route_action, false>},
      {"add_destination_rule", Runs::sync, "",
       &bind_one<&CommandBodies::add_destination_rule, &kInput, &read_add_rule_input, false>},
      {"list_vault_metadata", Runs::sync, "", &bind_none<&CommandBodies::list_vault_metadata>},
      {"shred_vault", Runs::async, "Shred vault task join error: {}",
       &bind_none<&CommandBodies::shred_vault>},
      {"reset_vault", Runs::async, "Reset vault task join error: {}",
       &bind_none<&CommandBodies::reset_vault>},
      {"probe_tier_engines", Runs::async, "Probe tier task join error: {}",
       &bind_none<&CommandBodies::probe_tier_engines>},
      {"get_local_engines_status", Runs::async, "Engines overview task join error: {}",
       &bind_none<&CommandBodies::get_local_engines_status>},
      {"install_and_start_engine", Runs::sync, "",
       &bind_one<&CommandBodies::install_and_start_engine, &kEngineId, &read_id_text, false>},
      {"start_local_engine", Runs::sync, "",
       &bind_one<&CommandBodies::start_local_engine, &kEngineId, &read_id_text, false>},
      {"stop_local_engine", Runs::sync, "",
       &bind_one<&CommandBodies::stop_local_engine, &kEngineId, &read_id_text, false>},
      {"uninstall_local_engine", Runs::sync, "",
       &bind_one<&CommandBodies::uninstall_local_engine, &kEngineId, &read_id_text, false>},
      {"export_compliance_receipt", Runs::sync, "",
       &bind_none<&CommandBodies::export_compliance_receipt>},
  }};
  return table;
}

// A synchronous body that throws has no join text of its own.
constexpr std::string_view kSyncBodyFailed = "Command failed unexpectedly.";
// The runtime's description of a body that did not complete; never the exception's message,
// which could carry user text.
constexpr std::string_view kPanicked = "task panicked";

// Turns the pattern "Sanitize task join error: {}" into "Sanitize task join error: task panicked".
// The pattern must contain {}, and every async row's text does.
std::string join_failure_text(std::string_view pattern) {
  std::string text(pattern);
  text.replace(text.find("{}"), 2, kPanicked);
  return text;
}

// Sends the value on success, or the body's English error text on failure.
void reply_with(shell::CommandReply& reply, CommandResult result) {
  if (result) {
    reply.ok(*result);
  } else {
    reply.error(result.error());
  }
}

}  // namespace

// The command names in table order, computed once from the table.
const std::array<std::string_view, 32>& command_names() {
  static const std::array<std::string_view, 32> names = [] {
    std::array<std::string_view, 32> out;
    std::ranges::transform(command_table(), out.begin(), &CommandRow::name);
    return out;
  }();
  return names;
}

bool dispatch_command(const AppHandle& app, const std::shared_ptr<const CommandBodies>& bodies,
                      AsyncRuntime& runtime, shell::CommandInvocation& call) {
  const auto& table = command_table();
  // An exact, case-sensitive linear search over the rows.
  const auto row = std::ranges::find(table, std::string_view(call.name), &CommandRow::name);
  if (row == table.end()) return false;
  // A missing or non-object args value becomes an empty object. Binders then see every key as
  // absent, so required arguments fail with a missing-key error.
  if (!call.args.is_object()) call.args = support::ArgJson::object();

  if (row->runs == Runs::sync) {
    // Synchronous commands read their arguments on the caller's thread, just before the body runs.
    Binding binding = row->bind(bodies, app, call.args, row->name);
    if (std::holds_alternative<NoBody>(binding)) return false;
    if (auto* error = std::get_if<ArgumentError>(&binding)) {
      call.reply.error(error->text);
      return true;
    }
    // Any exception from the body becomes a fixed text, never the exception's message.
    try {
      reply_with(call.reply, std::get<BoundBody>(binding)());
    } catch (...) {
      call.reply.error(kSyncBodyFailed);
    }
    // The body ran on the caller's thread (the UI loop's); its text stays off that stack.
    support::wipe_stack_below();
    return true;
  }

  // Whether the body exists is known before the task starts; its arguments are read in the task.
  support::ArgJson no_args = support::ArgJson::object();
  // Binding against an empty object only tests the body. The member check returns NoBody before
  // any argument is read, and for a present body the result is thrown away.
  if (std::holds_alternative<NoBody>(row->bind(bodies, app, no_args, row->name))) return false;
  // The args and the reply move into the task. `row` points into the static table, and `runtime`
  // is captured by reference, so the runtime passed in must outlive every queued job.
  runtime.spawn([row, bodies, app, &runtime, args = std::move(call.args),
                 reply = std::move(call.reply)]() mutable {
    // The real arguments are read here on a task thread, so an argument error is replied from here
    // without reaching the blocking pool.
    Binding binding = row->bind(bodies, app, args, row->name);
    if (auto* error = std::get_if<ArgumentError>(&binding)) {
      reply.error(error->text);
      return;
    }
    // The bound body and the reply move to the blocking pool, and the task thread returns without
    // waiting on them.
    runtime.spawn_blocking(
        [row, body = std::move(std::get<BoundBody>(binding)), reply = std::move(reply)]() mutable {
          try {
            reply_with(reply, body());
          } catch (...) {
            // Only the row's fixed join text is sent, with the runtime's description put in place
            // of {}.
            reply.error(join_failure_text(row->join_failure));
          }
        });
  });
  // True once the task is queued; the reply is sent later by the jobs.
  return true;
}

shell::CommandHandler make_command_handler(WeakAppHandle app,
                                           std::shared_ptr<const CommandBodies> bodies,
                                           AsyncRuntime& runtime) {
  // The handler keeps only a weak handle. Once the application is gone, lock yields nothing and
  // every command is reported as not handled.
  return
      [app = std::move(app), bodies = std::move(bodies), &runtime](shell::CommandInvocation& call) {
        const auto handle = app.lock();
        return handle && dispatch_command(*handle, bodies, runtime, call);
      };
}

}  // namespace quivra_desktop_lib::commands

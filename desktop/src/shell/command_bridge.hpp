#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "support/arg_json.hpp"

namespace quivra_desktop_lib::shell {

// The text a page receives for a command name no handler recognised. Every shell uses it.
inline constexpr std::string_view kCommandNotFound = "Command not found.";
// The text a page receives when a recognised call ended without answering.
inline constexpr std::string_view kCommandDroppedReply = "Command ended without a reply.";

// A reply as it travels back to the page: success or failure, and a compact JSON value (a failure
// carries a JSON string holding the error text).
struct CommandOutcome {
  bool ok = false;
  std::string json;
  friend bool operator==(const CommandOutcome&, const CommandOutcome&) = default;
};
using ReplySink = std::function<void(CommandOutcome)>;

// The one answer of one call. Move-only; the first answer is sent and later ones are ignored. A
// reply dropped unanswered sends kCommandDroppedReply as an error, so no page waits forever. May
// be answered from any thread.
class CommandReply {
 public:
  explicit CommandReply(ReplySink sink) : sink_(std::move(sink)) {}
  CommandReply(CommandReply&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
  CommandReply& operator=(CommandReply&&) = delete;
  CommandReply(const CommandReply&) = delete;
  CommandReply& operator=(const CommandReply&) = delete;
  ~CommandReply() { error(kCommandDroppedReply); }

  // Sends `value`; invalid UTF-8 inside it is sent as U+FFFD.
  void ok(const nlohmann::ordered_json& value);
  // Sends `text` as a JSON string error value.
  void error(std::string_view text);
  [[nodiscard]] bool answered() const noexcept { return !sink_; }

 private:
  void send(CommandOutcome outcome);
  ReplySink sink_;
};

// One call from a page: the command name, its arguments object, the calling window's label and the
// reply.
struct CommandInvocation {
  std::string name;
  support::ArgJson args;
  std::string window;
  CommandReply reply;
};

// Takes a call and answers whether it recognised the name. A recognised call is answered exactly
// once (now or later); an unrecognised one is left unanswered and the shell replies
// kCommandNotFound.
using CommandHandler = std::function<bool(CommandInvocation&)>;

}  // namespace quivra_desktop_lib::shell

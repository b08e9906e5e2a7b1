/*
 * Runs an installer command in the proxy-aware environment and turns a failed launch, or an end
 * other than success, into one labelled error line built from the last lines of its captured
 * standard error.
 */
#include "engines/run_checked.hpp"

#include "engines/sidecar_launch.hpp"
#include "engines/text_tail.hpp"
#include "support/utf8.hpp"

namespace quivra_desktop_lib::engines {
namespace {

// Far more than six lines of any installer's error; a flood costs no memory.
constexpr std::size_t kStderrKeep = 65'536;
constexpr std::size_t kStderrTailLines = 6;

}  // namespace

std::vector<std::string> install_child_environment(const EngineEnvironment& environment) {
  std::vector<std::string> variables = base_child_environment(environment);
  for (const auto& [name, value] : environment.network_variables) {
    // Each set network variable is appended after the base ones as NAME=value.
    variables.push_back(name + "=" + value);
  }
  return variables;
}

std::expected<void, std::string> run_checked(const EngineEnvironment& environment,
                                             ChildCommand command, std::string_view label) {
  // Any environment the caller put in the command is replaced.
  command.environment = install_child_environment(environment);
  const auto run = run_capturing(command, kStderrKeep);
  if (!run) {
    return std::unexpected(std::string(label) + ": failed to launch command (" + run.error() + ")");
  }
  if (run->status.success()) return {};
  return std::unexpected(std::string(label) + " failed: " +
                         tail_lines(support::to_valid_utf8(run->stderr_tail), kStderrTailLines));
}

}  // namespace quivra_desktop_lib::engines

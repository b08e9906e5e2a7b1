#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace quivra_desktop_lib::shell {

// The exit code `WindowShell::run` callers use when the set-up hook failed.
inline constexpr int kSetupFailedExitCode = 1;

// Runs once on the loop thread when the loop is ready and the configured windows exist. An error
// ends the run.
using SetupHook = std::function<std::expected<void, std::string>()>;

// `ready`: set-up succeeded and the loop serves events. `exit`: the loop has ended (with
// `exit_code`) and the shell's own clean-up has not run yet; windows, tray and shortcuts still
// exist but no further event is delivered.
struct RunEvent {
  enum class Kind { ready, exit };
  Kind kind = Kind::ready;
  int exit_code = 0;
};
using RunEventHandler = std::function<void(const RunEvent&)>;

// A second launch of the program handed over its arguments and working directory. Runs on the
// loop thread of the instance that kept running.
using SecondInstanceHandler =
    std::function<void(const std::vector<std::string>& argv, const std::string& cwd)>;

}  // namespace quivra_desktop_lib::shell

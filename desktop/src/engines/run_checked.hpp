#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "engines/child_process.hpp"
#include "engines/engine_environment.hpp"

namespace quivra_desktop_lib::engines {

// The environment of installation children (uv, curl, tar, the engines' interpreters): the base
// engine child environment plus the proxy and CA-bundle variables that are set, so an install
// works behind a proxy, also one that intercepts TLS.
[[nodiscard]] std::vector<std::string> install_child_environment(
    const EngineEnvironment& environment);

// Runs `program` with `arguments` to completion in the installation environment, with no input,
// reading its output and errors together. Errors: "{label}: failed to launch command ({system
// text})" when it cannot be started; "{label} failed: {the last six lines of its standard error,
// invalid UTF-8 replaced, joined by " | "}" when it ends other than with status 0 (a signal
// included). Blocks; any thread.
[[nodiscard]] std::expected<void, std::string> run_checked(const EngineEnvironment& environment,
                                                           ChildCommand command,
                                                           std::string_view label);

}  // namespace quivra_desktop_lib::engines

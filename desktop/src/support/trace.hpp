#pragma once

#include <string_view>

namespace quivra_desktop_lib::support {

// Writes one line about the program's own health to standard error, prefixed "quivra: ". The
// program keeps no log; this is what a person starting it from a terminal sees. Never pass user
// text. Callable from any thread.
void trace(std::string_view line);

}  // namespace quivra_desktop_lib::support

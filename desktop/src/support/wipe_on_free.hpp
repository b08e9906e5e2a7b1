#pragma once

namespace quivra_desktop_lib::support {

// The glibc setting that overwrites every freed block (tcache off, since its cached chunks would
// keep their bytes), so buffers that libraries allocate and free themselves (the JSON lexer, ICU,
// GTK) leave no user text behind.
inline constexpr const char* kWipeOnFreeTunables =
    "glibc.malloc.perturb=165:glibc.malloc.tcache_count=0";

// Restarts the program once with kWipeOnFreeTunables added to GLIBC_TUNABLES when they are not
// already in force; returns when they are, or when the restart is not possible (the program then
// runs without them). Call first thing in main, before any thread starts. Builds under
// AddressSanitizer return at once: its allocator replaces glibc's.
void ensure_wipe_on_free(char** argv);

}  // namespace quivra_desktop_lib::support

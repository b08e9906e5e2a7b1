#include "support/wipe_on_free.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace quivra_desktop_lib::support {

namespace {

// Set on the restart, so a system that drops GLIBC_TUNABLES (secure execution) cannot make the
// program restart forever.
constexpr const char* kRestartedMarker = "QUIVRA_WIPE_ON_FREE_RESTARTED";

}  // namespace

void ensure_wipe_on_free(char** argv) {
#if defined(__SANITIZE_ADDRESS__)
  (void)argv;
#else
  const char* current = std::getenv("GLIBC_TUNABLES");
  if (current != nullptr && std::strstr(current, kWipeOnFreeTunables) != nullptr) return;
  if (std::getenv(kRestartedMarker) != nullptr) return;
  std::string tunables = current != nullptr && *current != '\0' ? std::string(current) + ":" : "";
  tunables += kWipeOnFreeTunables;
  if (setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0) return;
  if (setenv(kRestartedMarker, "1", 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Still here: the restart failed; run on without the setting.
#endif
}

}  // namespace quivra_desktop_lib::support

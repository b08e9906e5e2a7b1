#include "support/wipe_on_free.hpp"

#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace quivra_desktop_lib::support {

namespace {

// Set on the restart, so a system that drops GLIBC_TUNABLES (secure execution) cannot make the
// program restart forever.
constexpr const char* kRestartedMarker = "QUIVRA_WIPE_ON_FREE_RESTARTED";

#if !defined(__SANITIZE_ADDRESS__)
// The restart runs /proc/self/exe, after which ps and top would call the program "exe".
void keep_program_name(const char* invoked_as) {
  if (invoked_as == nullptr) return;
  const char* slash = std::strrchr(invoked_as, '/');
  (void)prctl(PR_SET_NAME, slash != nullptr ? slash + 1 : invoked_as);
}
#endif

}  // namespace

void ensure_wipe_on_free(char** argv) {
#if defined(__SANITIZE_ADDRESS__)
  (void)argv;
#else
  if (std::getenv(kRestartedMarker) != nullptr) {
    keep_program_name(argv[0]);
    return;
  }
  const char* current = std::getenv("GLIBC_TUNABLES");
  if (current != nullptr && std::strstr(current, kWipeOnFreeTunables) != nullptr) return;
  std::string tunables = current != nullptr && *current != '\0' ? std::string(current) + ":" : "";
  tunables += kWipeOnFreeTunables;
  if (setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0) return;
  if (setenv(kRestartedMarker, "1", 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Still here: the restart failed; run on without the setting.
#endif
}

}  // namespace quivra_desktop_lib::support

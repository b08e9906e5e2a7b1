#include "app/run.hpp"
#include "support/wipe_on_free.hpp"

int main(int /*argc*/, char** argv) {
  // Before anything allocates: freed buffers may have held the user's text.
  quivra_desktop_lib::support::ensure_wipe_on_free(argv);
  return quivra_desktop_lib::app::run();
}

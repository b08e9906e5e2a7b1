// Shows that after ensure_wipe_on_free a block the C++ library frees itself holds no trace of
// what it held. Built without sanitizers, whose allocator would replace glibc's. Exit 0: wiped.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "support/wipe_on_free.hpp"

namespace {

// Whether a 200-byte block the C++ library frees itself still holds what it held.
bool freed_block_keeps_text() {
  const std::string marker = "QUIVRA-FREED-BLOCK-MARKER";
  std::string text;
  text.reserve(200);
  while (text.size() + marker.size() < 200) text += marker;
  const volatile char* old_block = text.data();
  // Growing moves the text; the library frees the 200-byte block itself.
  text.reserve(4096);
  // Past the allocator's own bookkeeping words at the start of a freed chunk.
  std::string left(200 - 32, '\0');
  for (std::size_t i = 0; i < left.size(); ++i) left[i] = old_block[32 + i];
  return left.find("MARKER") != std::string::npos;
}

}  // namespace

// "control": without the setting the check must see the text (so it can see it at all).
int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "control") == 0) {
    std::puts(freed_block_keeps_text() ? "control: text kept" : "control: text gone");
    return freed_block_keeps_text() ? 0 : 1;
  }
  quivra_desktop_lib::support::ensure_wipe_on_free(argv);
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (tunables == nullptr ||
      std::strstr(tunables, quivra_desktop_lib::support::kWipeOnFreeTunables) == nullptr) {
    std::puts("wipe-on-free tunables not in force");
    return 1;
  }
  if (freed_block_keeps_text()) {
    std::puts("freed block still holds the marker");
    return 1;
  }
  // Restarted or not, the process keeps the name it was started under (at most 15 bytes).
  std::string name;
  std::getline(std::ifstream("/proc/self/comm"), name);
  const std::string invoked = std::strrchr(argv[0], '/') ? std::strrchr(argv[0], '/') + 1 : argv[0];
  if (name != invoked.substr(0, 15)) {
    std::printf("process named \"%s\", started as \"%s\"\n", name.c_str(), invoked.c_str());
    return 1;
  }
  std::puts("freed block wiped");
  return 0;
}

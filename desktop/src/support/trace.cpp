#include "support/trace.hpp"

#include <cstdio>

namespace quivra_desktop_lib::support {

void trace(std::string_view line) {
  // One call, so lines from two threads do not interleave.
  std::fprintf(stderr, "quivra: %.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace quivra_desktop_lib::support

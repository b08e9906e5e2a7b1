#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quivra_test {

// One place where a value was found: its address and the line of /proc/self/maps it lies in.
struct MemoryHit {
  std::uintptr_t address = 0;
  std::string mapping;
};

// Looks through every readable, writable mapping of this process (heap, stacks, libraries' data;
// the stacks of ended threads too, which the C library keeps mapped for new threads) for each
// value, given masked (masked_text.hpp) so the scan never holds it whole. Returns the hits of
// each value, in the order given. The sanitizer's shadow memory holds no data and is skipped;
// what the scan copies is kept in pages of its own that it unmaps.
[[nodiscard]] std::vector<std::vector<MemoryHit>> find_in_own_memory(
    const std::vector<std::string>& masked_values);

}  // namespace quivra_test

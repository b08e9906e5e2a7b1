#include "checking_allocator.hpp"

#include <malloc.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>

// glibc's own allocator, under the names it exports for allocators that wrap it.
extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* p);
}

namespace quivra_core::testing {
namespace {

std::atomic<bool> armed{false};
std::atomic<std::size_t> hits{0};
const std::string_view* markers = nullptr;
std::size_t marker_count = 0;

bool holds_marker(const void* data, std::size_t size) noexcept {
  for (std::size_t i = 0; i < marker_count; ++i) {
    if (memmem(data, size, markers[i].data(), markers[i].size()) != nullptr) return true;
  }
  return false;
}

// Every block freed while armed is read whole: what it was asked for and the slack behind it.
void check_freed(void* p) noexcept {
  if (p == nullptr || !armed.load(std::memory_order_relaxed)) return;
  if (holds_marker(p, malloc_usable_size(p))) hits.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void arm_wipe_check(const std::string_view* watched, std::size_t count) noexcept {
  markers = watched;
  marker_count = count;
  hits.store(0);
  armed.store(true);
}

std::size_t disarm_wipe_check() noexcept {
  armed.store(false);
  return hits.load();
}

std::size_t wipe_check_hits() noexcept {
  return hits.load();
}

void check_live_region(const void* data, std::size_t size) noexcept {
  if (holds_marker(data, size)) hits.fetch_add(1);
}

}  // namespace quivra_core::testing

// The program's free and realloc take the place of the C library's for every caller in the process:
// the engine, the C++ runtime's operator delete, ICU and the C library itself. Allocation stays
// glibc's own, so a block's size is what malloc_usable_size says.
extern "C" {

void free(void* p) {
  quivra_core::testing::check_freed(p);
  __libc_free(p);
}

// glibc's realloc would free the old block inside the library, unseen; moving by hand lets free
// read it.
void* realloc(void* p, std::size_t size) {
  if (p == nullptr) return __libc_malloc(size);
  if (size == 0) {
    free(p);
    return nullptr;
  }
  void* moved = __libc_malloc(size);
  if (moved == nullptr) return nullptr;
  memcpy(moved, p, std::min(size, malloc_usable_size(p)));
  free(p);
  return moved;
}

void* reallocarray(void* p, std::size_t count, std::size_t size) {
  std::size_t total = 0;
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(p, total);
}

}  // extern "C"

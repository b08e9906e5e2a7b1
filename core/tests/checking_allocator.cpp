#include "checking_allocator.hpp"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace quivra_core::testing {
namespace {

// Every block starts with its size and its offset from the address malloc gave, just before the
// pointer handed out, so a plain `delete p` knows how much to scan.
struct Header {
  std::size_t size;
  std::size_t offset;
};
constexpr std::size_t kMinAlignment = alignof(std::max_align_t);
static_assert(sizeof(Header) <= kMinAlignment);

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

void* allocate(std::size_t size, std::size_t alignment) noexcept {
  alignment = std::max(alignment, kMinAlignment);
  const std::size_t total = size + alignment;
  void* raw = alignment == kMinAlignment
                  ? std::malloc(total)
                  : std::aligned_alloc(alignment, (total + alignment - 1) / alignment * alignment);
  if (raw == nullptr) return nullptr;
  auto* user = static_cast<char*>(raw) + alignment;
  *reinterpret_cast<Header*>(user - sizeof(Header)) = {size, alignment};
  return user;
}

void* allocate_or_throw(std::size_t size, std::size_t alignment) {
  void* p = allocate(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  const Header header = *reinterpret_cast<Header*>(static_cast<char*>(p) - sizeof(Header));
  if (armed.load(std::memory_order_relaxed) && holds_marker(p, header.size)) {
    hits.fetch_add(1, std::memory_order_relaxed);
  }
  std::free(static_cast<char*>(p) - header.offset);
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

using quivra_core::testing::allocate;
using quivra_core::testing::allocate_or_throw;
using quivra_core::testing::release;

void* operator new(std::size_t size) {
  return allocate_or_throw(size, 0);
}
void* operator new[](std::size_t size) {
  return allocate_or_throw(size, 0);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  release(p);
}

#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

namespace quivra_desktop_lib::support {

// An allocator that overwrites every byte of a block with zeros before freeing it, so containers
// that held user text (JSON argument trees, their keys and short strings) leave nothing behind in
// freed memory. Stateless: all instances are interchangeable.
template <typename T>
struct WipingAllocator {
  using value_type = T;

  WipingAllocator() noexcept = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}  // NOLINT: rebinding is implicit

  [[nodiscard]] T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
  void deallocate(T* block, std::size_t count) noexcept {
    // explicit_bzero is never optimised away, unlike a memset before free.
    explicit_bzero(static_cast<void*>(block), count * sizeof(T));
    std::allocator<T>().deallocate(block, count);
  }

  friend bool operator==(const WipingAllocator&, const WipingAllocator&) noexcept { return true; }
};

// A string whose buffers are wiped when freed or outgrown.
using WipingString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// Zeroes the whole buffer of `text`, including a short text kept inside the string object itself
// (which the allocator never sees), then empties it. The buffer stays allocated.
inline void wipe(WipingString& text) noexcept {
  explicit_bzero(text.data(), text.capacity());
  text.clear();
}

}  // namespace quivra_desktop_lib::support

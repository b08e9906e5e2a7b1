#pragma once

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace quivra_core {

// A list that grows by blocks of `kBlock` items instead of as one array whose final size is
// unknown. A text full of markers yields hundreds of thousands of items; an array that grows copies
// them into fresh memory each time, while blocks stay where they are.
template <class T, std::size_t kBlock>
class BlockList {
 public:
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ % kBlock == 0) blocks_.emplace_back().reserve(kBlock);
    ++size_;
    return blocks_.back().emplace_back(std::forward<Args>(args)...);
  }

  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  T& operator[](std::size_t i) noexcept { return blocks_[i / kBlock][i % kBlock]; }
  const T& operator[](std::size_t i) const noexcept { return blocks_[i / kBlock][i % kBlock]; }

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    Iterator() = default;
    Iterator(const BlockList* list, std::size_t i) : list_(list), i_(i) {}
    const T& operator*() const { return (*list_)[i_]; }
    const T* operator->() const { return &(*list_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++i_;
      return before;
    }
    friend bool operator==(const Iterator&, const Iterator&) = default;

   private:
    const BlockList* list_ = nullptr;
    std::size_t i_ = 0;
  };

  [[nodiscard]] Iterator begin() const { return Iterator(this, 0); }
  [[nodiscard]] Iterator end() const { return Iterator(this, size_); }

 private:
  std::vector<std::vector<T>> blocks_;
  std::size_t size_ = 0;
};

}  // namespace quivra_core

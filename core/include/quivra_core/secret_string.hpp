#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quivra_core {

// Overwrites every byte of `s`'s allocated capacity with zeros through writes the optimiser may not
// remove, issues a full memory fence, then sets the length to 0. The allocation is kept: capacity
// is unchanged and the owner still frees it. Call it on every discarded copy of user text.
void zeroize_string(std::string& s) noexcept;

// Owner of sensitive text (real values, user text, temporaries). It cannot be copied by accident,
// wipes its whole capacity when destroyed, and wipes the source of a move (short strings live
// inside the object, so a plain move would leave their bytes behind). Growing past the capacity
// moves the bytes into a fresh buffer and wipes the old one, so no reallocation frees text unwiped.
// Not thread-safe; like std::string, one writer at a time.
class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string_view text);
  // An empty string whose buffer already holds `capacity` bytes.
  static SecretString with_capacity(std::size_t capacity);

  SecretString(const SecretString&) = delete;
  SecretString& operator=(const SecretString&) = delete;
  SecretString(SecretString&& other) noexcept;
  SecretString& operator=(SecretString&& other) noexcept;
  ~SecretString();

  // The only way to copy: explicit, into a buffer of exactly the needed size.
  [[nodiscard]] SecretString clone() const;

  [[nodiscard]] std::string_view view() const noexcept { return value_; }
  [[nodiscard]] const std::string& str() const noexcept { return value_; }
  [[nodiscard]] const char* data() const noexcept { return value_.data(); }
  [[nodiscard]] std::size_t size() const noexcept { return value_.size(); }
  [[nodiscard]] std::size_t capacity() const noexcept { return value_.capacity(); }
  [[nodiscard]] bool empty() const noexcept { return value_.empty(); }
  char operator[](std::size_t i) const noexcept { return value_[i]; }

  // Makes room for `capacity` bytes, wiping the old buffer if it has to move.
  void reserve(std::size_t capacity);
  void append(std::string_view text);
  void push_back(char c);
  // Grows the text by `count` zero bytes (wiping the old buffer if it moves) and returns where
  // they start, for routines that write into a buffer directly.
  char* extend(std::size_t count);
  // Shortens the text to `size` bytes; the bytes cut off are wiped.
  void truncate(std::size_t size) noexcept;
  // Wipes the contents; the buffer stays for reuse.
  void wipe() noexcept { zeroize_string(value_); }

  friend bool operator==(const SecretString& a, const SecretString& b) noexcept {
    return a.value_ == b.value_;
  }
  friend bool operator==(const SecretString& a, std::string_view b) noexcept {
    return a.view() == b;
  }

 private:
  void grow_for(std::size_t extra);

  std::string value_;
};

// Orders owners by their bytes and compares them with plain views too, so ordered containers keyed
// by sensitive text can be searched without making an unwiped copy of the key.
struct SecretStringLess {
  using is_transparent = void;
  bool operator()(const SecretString& a, const SecretString& b) const noexcept {
    return a.view() < b.view();
  }
  bool operator()(const SecretString& a, std::string_view b) const noexcept { return a.view() < b; }
  bool operator()(std::string_view a, const SecretString& b) const noexcept { return a < b.view(); }
};

}  // namespace quivra_core

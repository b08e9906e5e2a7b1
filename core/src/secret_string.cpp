#include "quivra_core/secret_string.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace quivra_core {

namespace {

// memset at full speed; the empty asm statement claims to read the bytes, so the compiler cannot
// drop the stores as dead even though the buffer is freed right after. (A volatile byte loop
// does the same at a fraction of the speed, and scrubs wipe several 512 KB copies each.)
void wipe_bytes(char* bytes, std::size_t count) noexcept {
  std::memset(bytes, 0, count);
  asm volatile("" : : "r"(bytes) : "memory");
}

}  // namespace

void zeroize_string(std::string& s) noexcept {
  // Resizing to the capacity never reallocates, makes every byte legally addressable and fills
  // the tail with zeros, so only the old contents still need the explicit wipe.
  const std::size_t used = s.size();
  s.resize(s.capacity());
  wipe_bytes(s.data(), used);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  s.clear();
}

SecretString::SecretString(std::string_view text) {
  value_.reserve(text.size());
  value_.append(text);
}

SecretString SecretString::with_capacity(std::size_t capacity) {
  SecretString s;
  s.value_.reserve(capacity);
  return s;
}

SecretString::SecretString(SecretString&& other) noexcept : value_(std::move(other.value_)) {
  zeroize_string(other.value_);
}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
  if (this != &other) {
    zeroize_string(value_);
    std::string{}.swap(value_);
    value_ = std::move(other.value_);
    zeroize_string(other.value_);
  }
  return *this;
}

// Bytes past the length never hold text: truncate and every wipe clear them, and a move wipes its
// source. So an empty owner has nothing to wipe, and skips the fence (most candidates' optional
// keys, fresh buffers about to grow).
SecretString::~SecretString() {
  if (!value_.empty()) zeroize_string(value_);
}

SecretString SecretString::clone() const {
  return SecretString(view());
}

void SecretString::reserve(std::size_t capacity) {
  if (capacity <= value_.capacity()) return;
  std::string bigger;
  bigger.reserve(capacity);
  bigger.append(value_);
  if (!value_.empty()) zeroize_string(value_);
  value_.swap(bigger);
}

void SecretString::grow_for(std::size_t extra) {
  const std::size_t needed = value_.size() + extra;
  if (needed > value_.capacity()) reserve(std::max(needed, value_.capacity() * 2));
}

void SecretString::append(std::string_view text) {
  grow_for(text.size());
  value_.append(text);
}

void SecretString::push_back(char c) {
  grow_for(1);
  value_.push_back(c);
}

char* SecretString::extend(std::size_t count) {
  grow_for(count);
  const std::size_t old_size = value_.size();
  value_.resize(old_size + count);
  return value_.data() + old_size;
}

void SecretString::truncate(std::size_t size) noexcept {
  if (size >= value_.size()) return;
  wipe_bytes(value_.data() + size, value_.size() - size);
  value_.resize(size);
}

}  // namespace quivra_core

#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Fast forward searches for the scanning loops, which otherwise test every byte of a 512 KB text
// one at a time in each of several passes.
namespace quivra_core {

// The word-at-a-time searches below read the first byte of a word from its low end.
static_assert(std::endian::native == std::endian::little);

// The next position at or after a given one that holds any of N bytes, for walks that only move
// forward. Each byte's next occurrence is found with memchr and remembered until the walk passes
// it, so a whole walk reads the text about once per byte value.
template <std::size_t N>
class NextOfBytes {
 public:
  NextOfBytes(std::string_view text, const std::array<char, N>& bytes)
      : text_(text), bytes_(bytes) {
    for (std::size_t i = 0; i < N; ++i) next_[i] = find(bytes_[i], 0);
  }

  // The first position >= `from` holding one of the bytes, or npos. `from` must not decrease
  // between calls.
  [[nodiscard]] std::size_t at_or_after(std::size_t from) noexcept {
    std::size_t best = std::string_view::npos;
    for (std::size_t i = 0; i < N; ++i) {
      if (next_[i] < from) next_[i] = find(bytes_[i], from);
      if (next_[i] < best) best = next_[i];
    }
    return best;
  }

 private:
  [[nodiscard]] std::size_t find(char byte, std::size_t from) const noexcept {
    if (from >= text_.size()) return std::string_view::npos;
    const void* hit = std::memchr(text_.data() + from, byte, text_.size() - from);
    return hit == nullptr ? std::string_view::npos
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data());
  }

  std::string_view text_;
  std::array<char, N> bytes_;
  std::array<std::size_t, N> next_{};
};

// The top bit of every byte of `word` that is an ASCII digit; the other bits are clear.
[[nodiscard]] constexpr std::uint64_t ascii_digit_bits(std::uint64_t word) noexcept {
  constexpr std::uint64_t kLow7 = 0x7F7F'7F7F'7F7F'7F7FULL;
  constexpr std::uint64_t kHigh = 0x8080'8080'8080'8080ULL;
  constexpr std::uint64_t kFromZero = 0x5050'5050'5050'5050ULL;  // 0x80 - '0'
  constexpr std::uint64_t kPastNine = 0x4646'4646'4646'4646ULL;  // 0x80 - ('9' + 1)
  // With the top bit cleared no byte carries into the next; a byte is a digit when adding 0x50
  // sets its top bit and adding 0x46 does not, and it was ASCII to begin with.
  const std::uint64_t low = word & kLow7;
  return (low + kFromZero) & ~(low + kPastNine) & ~word & kHigh;
}

// The first ASCII digit at or after `from`, or npos; eight bytes at a time.
[[nodiscard]] inline std::size_t find_ascii_digit(std::string_view text,
                                                  std::size_t from) noexcept {
  std::size_t pos = from;
  while (pos + 8 <= text.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + pos, 8);
    const std::uint64_t digits = ascii_digit_bits(word);
    if (digits != 0) {
      // Loaded little-endian, so the lowest set bit belongs to the first digit.
      return pos + static_cast<std::size_t>(std::countr_zero(digits)) / 8;
    }
    pos += 8;
  }
  for (; pos < text.size(); ++pos) {
    if (text[pos] >= '0' && text[pos] <= '9') return pos;
  }
  return std::string_view::npos;
}

// `find_ascii_digit` for walks that only move forward: the last answer is kept until the walk
// passes it.
class NextDigit {
 public:
  explicit NextDigit(std::string_view text) : text_(text), next_(find_ascii_digit(text, 0)) {}

  // The first digit at or after `from`, or npos. `from` must not decrease between calls.
  [[nodiscard]] std::size_t at_or_after(std::size_t from) noexcept {
    if (next_ < from) next_ = find_ascii_digit(text_, from);
    return next_;
  }

 private:
  std::string_view text_;
  std::size_t next_;
};

// The positions that begin a run of ASCII digits (a digit that no digit precedes), in increasing
// order, eight bytes at a time; a run costs the same whatever its length.
class DigitRunStarts {
 public:
  explicit DigitRunStarts(std::string_view text) : text_(text) {}

  // The next run start, or npos once there is none left.
  [[nodiscard]] std::size_t next() noexcept {
    while (starts_ == 0) {
      if (word_pos_ >= text_.size()) return std::string_view::npos;
      std::uint64_t word = 0;
      if (word_pos_ + 8 <= text_.size()) {
        std::memcpy(&word, text_.data() + word_pos_, 8);
      } else {
        // The bytes past the end are read as zero, which is not a digit.
        std::memcpy(&word, text_.data() + word_pos_, text_.size() - word_pos_);
      }
      const std::uint64_t digits = ascii_digit_bits(word);
      starts_ = digits & ~((digits << 8) | last_was_digit_);
      // The top bit of the last byte, moved onto the top bit of the first.
      last_was_digit_ = digits >> 56;
      starts_pos_ = word_pos_;
      word_pos_ += 8;
    }
    const std::size_t pos = starts_pos_ + static_cast<std::size_t>(std::countr_zero(starts_)) / 8;
    starts_ &= starts_ - 1;
    return pos;
  }

 private:
  std::string_view text_;
  std::size_t word_pos_ = 0;
  std::size_t starts_pos_ = 0;
  std::uint64_t starts_ = 0;
  std::uint64_t last_was_digit_ = 0;
};

// The end of the run of ASCII bytes starting at `pos` (the first byte >= 0x80, or the end),
// eight bytes at a time.
[[nodiscard]] inline std::size_t ascii_run_end(std::string_view text, std::size_t pos) noexcept {
  constexpr std::uint64_t kHighBits = 0x8080'8080'8080'8080ULL;
  while (pos + 8 <= text.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + pos, 8);
    if ((word & kHighBits) != 0) break;
    pos += 8;
  }
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
  return pos;
}

// The first byte at or after `pos` that is a space, a control character or not ASCII (the only
// bytes that can be or begin white space), or the end; eight bytes at a time.
[[nodiscard]] inline std::size_t next_space_or_non_ascii(std::string_view text,
                                                         std::size_t pos) noexcept {
  constexpr std::uint64_t kLow7 = 0x7F7F'7F7F'7F7F'7F7FULL;
  constexpr std::uint64_t kHigh = 0x8080'8080'8080'8080ULL;
  constexpr std::uint64_t kAboveSpace = 0x5F5F'5F5F'5F5F'5F5FULL;  // 0x80 - ('\x20' + 1)
  while (pos + 8 <= text.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + pos, 8);
    // A byte stops the run when it is at most 0x20 (adding 0x5F leaves its top bit clear) or
    // has its top bit set.
    const std::uint64_t stops = (~((word & kLow7) + kAboveSpace) | word) & kHigh;
    if (stops != 0) return pos + static_cast<std::size_t>(std::countr_zero(stops)) / 8;
    pos += 8;
  }
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) > 0x20 &&
         static_cast<unsigned char>(text[pos]) < 0x80) {
    ++pos;
  }
  return pos;
}

}  // namespace quivra_core

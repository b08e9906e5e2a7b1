#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "block_list.hpp"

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

// Sixteen bytes of text compared at once, for scans whose every position needs several tests.
// GCC and Clang compile operations on this type to SSE2 on x86-64 and to NEON on ARM; a
// comparison of two blocks gives -1 in each byte where they are equal and 0 elsewhere.
using ByteBlock = signed char __attribute__((vector_size(16)));
inline constexpr std::size_t kByteBlockSize = sizeof(ByteBlock);

// The sixteen bytes from `bytes` on, which must all lie inside the text.
[[nodiscard]] inline ByteBlock load_block(const char* bytes) noexcept {
  ByteBlock block;
  std::memcpy(&block, bytes, kByteBlockSize);
  return block;
}

// A block with `byte` in every position.
[[nodiscard]] inline ByteBlock block_of(char byte) noexcept {
  return ByteBlock{} + static_cast<signed char>(byte);
}

// True when some byte of a comparison's answers is -1.
[[nodiscard]] inline bool any_set(ByteBlock answers) noexcept {
  std::array<std::uint64_t, 2> halves{};
  std::memcpy(halves.data(), &answers, kByteBlockSize);
  return (halves[0] | halves[1]) != 0;
}

// The answers of a block comparison as a bit mask: bit i set where byte i is -1.
[[nodiscard]] inline std::uint32_t block_mask(ByteBlock answers) noexcept {
  std::array<std::uint64_t, 2> halves{};
  std::memcpy(halves.data(), &answers, kByteBlockSize);
  // The multiplication gathers the top bits of a word's eight bytes into its top byte.
  constexpr std::uint64_t kTopBits = 0x8080'8080'8080'8080ULL;
  constexpr std::uint64_t kGather = 0x0002'0408'1020'4081ULL;
  const auto gather = [](std::uint64_t half) {
    return static_cast<std::uint32_t>(((half & kTopBits) * kGather) >> 56);
  };
  return gather(halves[0]) | gather(halves[1]) << 8;
}

// Calls `visit(pos)`, left to right, for every position whose answer is set, where `answers(at)`
// answers for the sixteen positions from `at` on. Two blocks are tested a step, as long as a step
// reads no further than `reach` bytes from its first position; returns where the steps stopped,
// so the caller tests the rest one position at a time.
template <class Answers, class Visit>
std::size_t for_each_answered_position(std::string_view text, std::size_t reach, Answers&& answers,
                                       Visit&& visit) {
  constexpr std::size_t kStep = 2 * kByteBlockSize;
  std::size_t pos = 0;
  for (; pos + reach <= text.size(); pos += kStep) {
    const ByteBlock low = answers(text.data() + pos);
    const ByteBlock high = answers(text.data() + pos + kByteBlockSize);
    if (!any_set(low | high)) continue;
    for (std::uint32_t mask = block_mask(low) | block_mask(high) << kByteBlockSize; mask != 0;
         mask &= mask - 1) {
      visit(pos + static_cast<std::size_t>(std::countr_zero(mask)));
    }
  }
  return pos;
}

// True when `marker` (not empty) occurs at `pos` (at most text.size()). Markers are a few bytes
// long and most candidates differ early: a byte loop beats a call to memcmp.
[[nodiscard]] inline bool marker_at(std::string_view text, std::size_t pos,
                                    std::string_view marker) noexcept {
  if (marker.size() > text.size() - pos) return false;
  // The first byte last: a search mostly stops at it, and a stop that is no occurrence mostly
  // differs right after it.
  for (std::size_t i = 1; i < marker.size(); ++i) {
    if (text[pos + i] != marker[i]) return false;
  }
  return text[pos] == marker[0];
}

// Markers found together in one pass over a text. Each marker is searched for by one of its
// bytes, its anchor, and the byte after it: the pass stops only where a byte of `anchor_bytes` is
// followed by a byte of `next_bytes`, and tries there the markers anchored on that byte.
template <std::size_t M, std::size_t A, std::size_t N>
struct MarkerSet {
  std::array<std::string_view, M> markers;
  // The index in each marker of its anchor, which is never its last byte.
  std::array<std::size_t, M> anchors;
  // Every anchor byte once, and every byte that follows an anchor.
  std::array<char, A> anchor_bytes;
  std::array<char, N> next_bytes;

  // True when the lists above describe the markers as they say (checked at compile time).
  [[nodiscard]] constexpr bool consistent() const {
    const auto contains = [](const auto& bytes, char byte) {
      for (const char b : bytes) {
        if (b == byte) return true;
      }
      return false;
    };
    for (std::size_t a = 0; a < A; ++a) {
      for (std::size_t other = a + 1; other < A; ++other) {
        if (anchor_bytes[a] == anchor_bytes[other]) return false;
      }
    }
    for (std::size_t m = 0; m < M; ++m) {
      if (anchors[m] + 1 >= markers[m].size()) return false;
      if (!contains(anchor_bytes, markers[m][anchors[m]])) return false;
      if (!contains(next_bytes, markers[m][anchors[m] + 1])) return false;
    }
    return true;
  }
};

// The positions of every occurrence of each marker of `set`, one rising list per marker in list
// order; occurrences may overlap. One pass over the text, thirty-two bytes per step, stops only
// at the anchor pairs, where one search per marker would read the text once per marker and stop
// at every copy of its first byte.
// Where one marker occurs, in rising order.
using MarkerPositions = BlockList<std::size_t, 4096>;

template <std::size_t M, std::size_t A, std::size_t N>
[[nodiscard]] std::array<MarkerPositions, M> find_each_marker(std::string_view text,
                                                              const MarkerSet<M, A, N>& set) {
  // The markers grouped by anchor byte, in list order within a group: group a is
  // by_anchor[group_start[a]] up to by_anchor[group_start[a + 1]]. `shared[a]` is what all of
  // group a have from their anchor on, which most stops fail at once.
  std::array<std::size_t, M> by_anchor{};
  std::array<std::size_t, A + 1> group_start{};
  std::array<std::string_view, A> shared{};
  std::size_t grouped = 0;
  for (std::size_t a = 0; a < A; ++a) {
    group_start[a] = grouped;
    for (std::size_t m = 0; m < M; ++m) {
      if (set.markers[m][set.anchors[m]] != set.anchor_bytes[a]) continue;
      const std::string_view from_anchor = set.markers[m].substr(set.anchors[m]);
      std::size_t common = 0;
      if (grouped == group_start[a]) {
        common = from_anchor.size();
      } else {
        while (common < shared[a].size() && shared[a][common] == from_anchor[common]) ++common;
      }
      shared[a] = from_anchor.substr(0, common);
      by_anchor[grouped++] = m;
    }
  }
  group_start[A] = grouped;
  std::array<std::uint8_t, 256> group_of{};
  for (std::size_t a = 0; a < A; ++a) {
    group_of[static_cast<unsigned char>(set.anchor_bytes[a])] = static_cast<std::uint8_t>(a);
  }

  std::array<MarkerPositions, M> found;
  const auto try_markers = [&](std::size_t stop) {
    const std::size_t group = group_of[static_cast<unsigned char>(text[stop])];
    if (!marker_at(text, stop, shared[group])) return;
    for (std::size_t i = group_start[group]; i < group_start[group + 1]; ++i) {
      const std::size_t m = by_anchor[i];
      const std::size_t pos = stop - set.anchors[m];
      if (stop >= set.anchors[m] && marker_at(text, pos, set.markers[m]))
        found[m].emplace_back(pos);
    }
  };

  std::array<ByteBlock, A> anchor_blocks;
  for (std::size_t a = 0; a < A; ++a) anchor_blocks[a] = block_of(set.anchor_bytes[a]);
  std::array<ByteBlock, N> next_blocks;
  for (std::size_t n = 0; n < N; ++n) next_blocks[n] = block_of(set.next_bytes[n]);
  // Which of the sixteen positions from `at` on hold an anchor pair.
  const auto anchor_pairs = [&](const char* at) {
    const ByteBlock here = load_block(at);
    const ByteBlock next = load_block(at + 1);
    ByteBlock anchor{};
    for (const ByteBlock& byte : anchor_blocks) anchor |= (here == byte);
    ByteBlock follower{};
    for (const ByteBlock& byte : next_blocks) follower |= (next == byte);
    return anchor & follower;
  };
  // A step reads one byte past its last position.
  std::size_t pos =
      for_each_answered_position(text, 2 * kByteBlockSize + 1, anchor_pairs, try_markers);
  for (; pos < text.size(); ++pos) {
    for (const char byte : set.anchor_bytes) {
      if (text[pos] == byte) try_markers(pos);
    }
  }
  return found;
}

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

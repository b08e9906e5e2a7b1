#include "normalize.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "byte_search.hpp"
#include "quivra_core/engine.hpp"
#include "quivra_core/unicode.hpp"

namespace quivra_core {
namespace {

// Invisible and format code points that hide text from a reader; removed and counted.
bool is_removed(char32_t c) noexcept {
  if (c < 0x00AD) return false;
  return c == 0x00AD || c == 0x034F || (c >= 0x0600 && c <= 0x0605) || c == 0x061C || c == 0x06DD ||
         c == 0x070F || (c >= 0x0890 && c <= 0x0891) || c == 0x08E2 ||
         (c >= 0x115F && c <= 0x1160) || (c >= 0x17B4 && c <= 0x17B5) ||
         (c >= 0x180B && c <= 0x180E) || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x2029) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF ||
         (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
         (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE007F) ||
         (c >= 0xE0100 && c <= 0xE01EF);
}

// Flags, in the top bit of each byte, the bytes that can start a character normalisation
// changes. Every such character is U+0080 to U+00BF (lead byte 0xC2) or U+0340 and above (lead
// byte 0xCD and up), so the letters of most European scripts (lead bytes 0xC3 to 0xCC) are passed
// over.
std::uint64_t possible_change_leads(std::uint64_t word) noexcept {
  constexpr std::uint64_t kLow7 = 0x7F7F'7F7F'7F7F'7F7FULL;
  constexpr std::uint64_t kHigh = 0x8080'8080'8080'8080ULL;
  constexpr std::uint64_t kFromCD = 0x3333'3333'3333'3333ULL;  // 0x80 - (0xCD - 0x80)
  constexpr std::uint64_t kLowC2 = 0x4242'4242'4242'4242ULL;   // 0xC2 - 0x80
  const std::uint64_t low7 = word & kLow7;
  // Each sum stays within its byte: its top bit is set when the low seven bits reach 0x4D, and
  // when they differ from 0x42.
  const std::uint64_t from_cd = low7 + kFromCD;
  const std::uint64_t not_c2 = (low7 ^ kLowC2) + kLow7;
  return word & kHigh & (from_cd | ~not_c2);
}

// The first byte at or after `pos` that can start a character normalisation changes, or the
// text's length. Runs of ASCII are passed 64 bytes at a time.
std::size_t next_possible_change(std::string_view text, std::size_t pos) noexcept {
  constexpr std::uint64_t kHigh = 0x8080'8080'8080'8080ULL;
  for (; pos + 64 <= text.size(); pos += 64) {
    std::array<std::uint64_t, 8> words{};
    std::memcpy(words.data(), text.data() + pos, 64);
    std::uint64_t any = 0;
    for (const std::uint64_t word : words) any |= word;
    if ((any & kHigh) == 0) continue;
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::uint64_t leads = possible_change_leads(words[i]);
      // Loaded little-endian, so the lowest flag belongs to the first byte.
      if (leads != 0) return pos + 8 * i + static_cast<std::size_t>(std::countr_zero(leads)) / 8;
    }
  }
  for (; pos < text.size(); ++pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte == 0xC2 || byte >= 0xCD) return pos;
  }
  return text.size();
}

}  // namespace

bool is_normalized(std::string_view text) noexcept {
  // A valid character never holds a lead byte past its first byte, so every character that
  // normalisation could change starts at a byte this search stops at.
  for (std::size_t pos = 0; (pos = next_possible_change(text, pos)) < text.size(); ++pos) {
    const auto decoded = unicode::decode_at(text, pos);
    if (decoded.valid && (is_removed(decoded.code_point) ||
                          unicode::is_non_ascii_space_separator(decoded.code_point))) {
      return false;
    }
  }
  return true;
}

NormalizedText strip_and_normalize_text(std::string_view text) {
  NormalizedText result{SecretString::with_capacity(text.size()), 0};
  // Only non-ASCII characters can be removed or mapped; everything up to one is copied in a
  // single piece, found eight bytes at a time.
  std::size_t copied = 0;
  std::size_t pos = 0;
  while ((pos = ascii_run_end(text, pos)) < text.size()) {
    const auto decoded = unicode::decode_at(text, pos);
    const bool removed = decoded.valid && is_removed(decoded.code_point);
    const bool space =
        !removed && decoded.valid && unicode::is_non_ascii_space_separator(decoded.code_point);
    if (removed || space) {
      result.text.append(text.substr(copied, pos - copied));
      if (space) result.text.push_back(' ');
      if (removed) ++result.removed;
      copied = pos + decoded.length;
    }
    pos += decoded.length;
  }
  result.text.append(text.substr(copied));
  return result;
}

}  // namespace quivra_core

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

// The lead bytes of every character normalisation changes: U+00A0 and U+00AD (0xC2), U+034F
// (0xCD), the Arabic and Syriac format characters (0xD8, 0xDB, 0xDC), the three-byte ones (0xE0
// to 0xE3, 0xEF) and the four-byte ones (0xF0, 0xF3). The letters of Greek, Cyrillic and most
// other scripts lead with other bytes and are passed over.
constexpr std::array<char, 12> kChangeLeads = {'\xC2', '\xCD', '\xD8', '\xDB', '\xDC', '\xE0',
                                               '\xE1', '\xE2', '\xE3', '\xEF', '\xF0', '\xF3'};

constexpr bool is_change_lead(char byte) noexcept {
  for (const char lead : kChangeLeads) {
    if (byte == lead) return true;
  }
  return false;
}

// The first byte at or after `pos` that can start a character normalisation changes, or the
// text's length. Sixteen bytes at a time; blocks of ASCII need one test.
std::size_t next_possible_change(std::string_view text, std::size_t pos) noexcept {
  for (; pos + kByteBlockSize <= text.size(); pos += kByteBlockSize) {
    const ByteBlock bytes = load_block(text.data() + pos);
    if (!any_set(bytes < 0)) continue;
    ByteBlock leads{};
    for (const char lead : kChangeLeads) leads |= bytes == block_of(lead);
    if (any_set(leads)) return pos + static_cast<std::size_t>(std::countr_zero(block_mask(leads)));
  }
  for (; pos < text.size(); ++pos) {
    if (is_change_lead(text[pos])) return pos;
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
  // Everything up to a character that may be removed or mapped is copied in a single piece.
  std::size_t copied = 0;
  std::size_t pos = 0;
  while ((pos = next_possible_change(text, pos)) < text.size()) {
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

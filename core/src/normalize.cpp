#include "normalize.hpp"

#include <algorithm>

#include "byte_search.hpp"
#include "quivra_core/engine.hpp"
#include "unicode.hpp"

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

// A character that normalisation removes, or turns into an ASCII space. A search that finds none
// reports length 0 and the position where it stopped.
struct Change {
  std::size_t pos;
  std::size_t length;
  bool removed;
};

// The first change among the characters from `pos` (a character start) that start before `until`.
Change next_change(std::string_view text, std::size_t pos, std::size_t until) noexcept {
  // Only non-ASCII characters can be removed or mapped, so runs of ASCII are skipped eight bytes
  // at a time.
  while ((pos = ascii_run_end(text, pos)) < until) {
    const auto decoded = unicode::decode_at(text, pos);
    if (decoded.valid && is_removed(decoded.code_point)) return {pos, decoded.length, true};
    if (decoded.valid && unicode::is_non_ascii_space_separator(decoded.code_point)) {
      return {pos, decoded.length, false};
    }
    pos += decoded.length;
  }
  return {pos, 0, false};
}

}  // namespace

bool NormalizationCheck::unchanged_before(std::size_t end) noexcept {
  if (!changed_ && checked_ < end) {
    const Change change = next_change(text_, checked_, std::min(end, text_.size()));
    changed_ = change.length != 0;
    checked_ = change.pos;
  }
  return !changed_;
}

NormalizedText strip_and_normalize_text(std::string_view text) {
  NormalizedText result{SecretString::with_capacity(text.size()), 0};
  // Everything between two changes is copied in a single piece.
  std::size_t copied = 0;
  for (Change change = next_change(text, 0, text.size()); change.length != 0;
       change = next_change(text, copied, text.size())) {
    result.text.append(text.substr(copied, change.pos - copied));
    if (change.removed) {
      ++result.removed;
    } else {
      result.text.push_back(' ');
    }
    copied = change.pos + change.length;
  }
  result.text.append(text.substr(copied));
  return result;
}

}  // namespace quivra_core

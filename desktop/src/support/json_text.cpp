/*
 * Writes and reads JSON string bodies by scanning eight bytes at a time with branch-free bit
 * tests. Runs that need no work are appended in one copy, and byte-level handling starts only at a
 * byte that does. Escaping also checks each multi-byte UTF-8 sequence and escapes quotes,
 * backslashes and control characters. Decoding resolves escapes, joining surrogate pairs and
 * encoding the result as UTF-8, until the closing quote.
 */
#include "support/json_text.hpp"

#include <cstdint>
#include <cstring>

#include "quivra_core/unicode.hpp"

namespace quivra_desktop_lib::support {

namespace {

// Eight bytes at a time: most text is long runs that need neither escaping nor decoding.
constexpr std::size_t kWord = sizeof(std::uint64_t);
// Multiplying by a byte value repeats it in every lane, e.g. kOnes * 0x20 = 0x2020202020202020.
constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

std::uint64_t word_at(const char* at) {
  std::uint64_t word;
  // memcpy reads an unaligned word without breaking aliasing rules; byte order does not matter,
  // because the tests only ask whether any lane matches.
  std::memcpy(&word, at, kWord);
  return word;
}

// Whether a byte of `word` is below `limit` (at most 0x80); exact for the word as a whole.
bool has_byte_below(std::uint64_t word, std::uint8_t limit) {
  // A lane below `limit` borrows into its bit 7 when `limit` is subtracted, and `~word` drops
  // lanes whose bit 7 was already set. Example: lane 0x0A with limit 0x20 becomes 0xEA, with
  // 0x0A's top bit clear, so it is flagged.
  return ((word - kOnes * limit) & ~word & kHighBits) != 0;
}

bool has_byte(std::uint64_t word, char byte) {
  // XOR zeroes exactly the lanes equal to `byte`, and a zero lane is a lane below 1.
  return has_byte_below(word ^ (kOnes * static_cast<std::uint8_t>(byte)), 1);
}

// A quote, a backslash or a control character: the bytes a string body cannot hold as they are.
bool has_special_byte(std::uint64_t word) {
  return has_byte_below(word, 0x20) || has_byte(word, '"') || has_byte(word, '\\');
}

bool is_special(std::uint8_t byte) {
  return byte < 0x20 || byte == '"' || byte == '\\';
}

constexpr char kHexDigits[] = "0123456789abcdef";

void append_escape(std::uint8_t byte, quivra_core::SecretString& out) {
  switch (byte) {
    case '"':
      return out.append("\\\"");
    case '\\':
      return out.append("\\\\");
    case '\b':
      return out.append("\\b");
    case '\f':
      return out.append("\\f");
    case '\n':
      return out.append("\\n");
    case '\r':
      return out.append("\\r");
    case '\t':
      return out.append("\\t");
    default: {
      const char escape[] = {'\\', 'u', '0', '0', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
      return out.append(std::string_view(escape, sizeof escape));
    }
  }
}

std::optional<char32_t> hex4(std::string_view text, std::size_t at) {
  // Subtracting keeps the bound check free of overflow; both callers pass `at` no greater than the
  // size.
  if (text.size() - at < 4) return std::nullopt;
  char32_t value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    char32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<char32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<char32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<char32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // Each digit shifts in four bits: "00e9" gives 0xE9.
    value = value << 4 | digit;
  }
  return value;
}

// One to four bytes by range, e.g. U+00E9 is below 0x800, so it becomes 0xC3 0xA9.
void append_code_point(char32_t cp, WipingString& out) {
  char bytes[4];
  std::size_t length;
  if (cp < 0x80) {
    bytes[0] = static_cast<char>(cp);
    length = 1;
  } else if (cp < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
    bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    length = 2;
  } else if (cp < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
    bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    length = 3;
  } else {
    bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
    bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
    length = 4;
  }
  out.append(bytes, length);
}

// The \u escape at `at` (its backslash), a surrogate pair taken whole; the position after it.
std::optional<std::size_t> decode_unicode_escape(std::string_view text, std::size_t at,
                                                 WipingString& out) {
  auto cp = hex4(text, at + 2);
  // A low surrogate with no high one before it is a lone surrogate.
  if (!cp || (*cp >= 0xDC00 && *cp <= 0xDFFF)) return std::nullopt;
  std::size_t next = at + 6;
  if (*cp >= 0xD800 && *cp <= 0xDBFF) {
    if (text.size() - next < 2 || text[next] != '\\' || text[next + 1] != 'u') return std::nullopt;
    const auto low = hex4(text, next + 2);
    if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
    cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
    next += 6;
  }
  append_code_point(*cp, out);
  return next;
}

// The escape at `at` (its backslash); the position after it.
std::optional<std::size_t> decode_escape(std::string_view text, std::size_t at, WipingString& out) {
  // The backslash needs a following character.
  if (at + 1 >= text.size()) return std::nullopt;
  char plain;
  switch (text[at + 1]) {
    case '"':
    case '\\':
    case '/':
      // These three decode to themselves.
      plain = text[at + 1];
      break;
    case 'b':
      plain = '\b';
      break;
    case 'f':
      plain = '\f';
      break;
    case 'n':
      plain = '\n';
      break;
    case 'r':
      plain = '\r';
      break;
    case 't':
      plain = '\t';
      break;
    case 'u':
      return decode_unicode_escape(text, at, out);
    default:
      return std::nullopt;
  }
  out.push_back(plain);
  return at + 2;
}

}  // namespace

bool append_json_escaped(std::string_view text, quivra_core::SecretString& out) {
  // The output grows by at least the input's length, since escapes only lengthen it.
  out.reserve(out.size() + text.size());
  std::size_t copied = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.size() - at >= kWord) {
      const std::uint64_t word = word_at(text.data() + at);
      // A word is skipped only when all eight bytes are ASCII and plain; any high bit sends it
      // byte by byte so UTF-8 gets checked.
      if ((word & kHighBits) == 0 && !has_special_byte(word)) {
        at += kWord;
        continue;
      }
    }
    const auto byte = static_cast<std::uint8_t>(text[at]);
    if (byte >= 0x80) {
      const auto decoded = quivra_core::unicode::decode_at(text, at);
      // The pending plain run since `copied` is not appended on this path.
      if (!decoded.valid) return false;
      at += decoded.length;
    } else if (!is_special(byte)) {
      ++at;
    } else {
      // The plain run is flushed before the escape, then `copied` moves past the escaped byte.
      out.append(text.substr(copied, at - copied));
      append_escape(byte, out);
      copied = ++at;
    }
  }
  // For text with nothing to escape, this one append copies all of it.
  out.append(text.substr(copied));
  return true;
}

std::optional<std::size_t> decode_json_string(std::string_view text, std::size_t pos,
                                              WipingString& out) {
  std::size_t copied = pos;
  std::size_t at = pos;
  while (at < text.size()) {
    // Bytes from 0x80 up are copied as they are: the whole text is valid UTF-8.
    if (text.size() - at >= kWord && !has_special_byte(word_at(text.data() + at))) {
      at += kWord;
      continue;
    }
    const auto byte = static_cast<std::uint8_t>(text[at]);
    if (!is_special(byte)) {
      ++at;
      continue;
    }
    // The run up to the special byte is flushed before deciding: a quote ends the body, a
    // backslash starts an escape.
    out.append(text.data() + copied, at - copied);
    if (byte == '"') return at + 1;
    if (byte != '\\') return std::nullopt;  // a raw control character
    const auto next = decode_escape(text, at, out);
    if (!next) return std::nullopt;
    // `copied` moves with `at`, so the escape's source bytes are never copied raw.
    copied = at = *next;
  }
  // The text ended with no closing quote.
  return std::nullopt;
}

}  // namespace quivra_desktop_lib::support

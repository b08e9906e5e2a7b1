#include "quivra_core/unicode.hpp"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "byte_search.hpp"

namespace quivra_core::unicode {

DecodedChar decode_at(std::string_view text, std::size_t pos) noexcept {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data()) + pos;
  const auto lead = bytes[0];
  if (lead < 0x80) return {lead, 1, true};
  // ICU counts in int32_t; handing it only the at most four bytes of one character keeps the
  // offsets small however long the text is.
  const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size() - pos, 4));
  int32_t offset = 0;
  UChar32 c = 0;
  // U8_NEXT rejects overlongs, surrogates and truncated sequences and never reads past `length`.
  U8_NEXT(bytes, offset, length, c);
  if (c < 0) return {U'\uFFFD', 1, false};
  return {static_cast<char32_t>(c), static_cast<std::size_t>(offset), true};
}

std::size_t previous_char_start(std::string_view text, std::size_t pos) noexcept {
  // Walk back over at most three continuation bytes, then check the sequence really ends at pos.
  std::size_t start = pos - 1;
  while (start > 0 && pos - start < 4 && !is_char_boundary(text, start)) --start;
  if (start + decode_at(text, start).length == pos) return start;
  return pos - 1;
}

// ASCII answers come from the character itself: the detectors ask for nearly every character
// they read, and ICU's property lookup is the slow part for the common case.
bool is_white_space(char32_t c) noexcept {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}
bool is_alphabetic(char32_t c) noexcept {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_isUAlphabetic(static_cast<UChar32>(c));
}
bool is_uppercase(char32_t c) noexcept {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return u_isUUppercase(static_cast<UChar32>(c));
}
bool is_lowercase(char32_t c) noexcept {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return u_isULowercase(static_cast<UChar32>(c));
}

bool is_alphanumeric(char32_t c) noexcept {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  if (u_isUAlphabetic(static_cast<UChar32>(c))) return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

namespace {

struct CaseMapCloser {
  void operator()(UCaseMap* map) const noexcept { ucasemap_close(map); }
};

const UCaseMap* root_case_map() {
  static const std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, CaseMapCloser>(ucasemap_open("", 0, &status));
  }();
  return map.get();
}

// Lower-cases a run of valid UTF-8 straight into `out`, growing once if ICU asks for more room.
void append_lower_run(std::string_view run, SecretString& out) {
  const UCaseMap* map = root_case_map();
  if (map == nullptr) {
    // ICU could not open the case map (out of memory); map one code point at a time instead.
    for (std::size_t pos = 0; pos < run.size();) {
      const auto decoded = decode_at(run, pos);
      append_lower(decoded.code_point, out);
      pos += decoded.length;
    }
    return;
  }
  const std::size_t base = out.size();
  std::size_t room = run.size() + run.size() / 2 + 8;
  for (int attempt = 0; attempt < 2; ++attempt) {
    char* dest = out.extend(room);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written = ucasemap_utf8ToLower(map, dest, static_cast<int32_t>(room), run.data(),
                                                 static_cast<int32_t>(run.size()), &status);
    if (U_SUCCESS(status)) {
      out.truncate(base + static_cast<std::size_t>(written));
      return;
    }
    out.truncate(base);
    if (status != U_BUFFER_OVERFLOW_ERROR) break;
    room = static_cast<std::size_t>(written);
  }
  out.append(run);
}

// Lower-cases a valid run one character at a time. Only the final-sigma rule looks at the
// neighbours of a character in the root locale, so a run without a capital sigma maps the same
// character by character as it does as a whole.
void append_lower_each(std::string_view run, LowerCaseCache& cache, SecretString& out) {
  std::size_t pos = 0;
  while (pos < run.size()) {
    const std::size_t ascii_end = ascii_run_end(run, pos);
    if (ascii_end > pos) {
      char* dest = out.extend(ascii_end - pos);
      for (std::size_t i = pos; i < ascii_end; ++i) {
        const char c = run[i];
        *dest++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      }
      pos = ascii_end;
      continue;
    }
    const auto decoded = decode_at(run, pos);
    cache.append_lower(decoded.code_point, out);
    pos += decoded.length;
  }
}

// U+03A3 GREEK CAPITAL LETTER SIGMA, whose lower case depends on the letters around it.
constexpr std::string_view kCapitalSigma = "\xCE\xA3";

}  // namespace

LowerCaseCache::~LowerCaseCache() {
  if (!used_) return;
  // The slots hold lower-cased characters of the text; wipe them like any other copy.
  std::memset(static_cast<void*>(slots_.data()), 0, sizeof(slots_));
  asm volatile("" : : "r"(slots_.data()) : "memory");
}

void LowerCaseCache::append_lower(char32_t c, SecretString& out) {
  if (c < 0x80) {
    unicode::append_lower(c, out);
    return;
  }
  if (!used_) {
    std::memset(static_cast<void*>(slots_.data()), 0, sizeof(slots_));
    used_ = true;
  }
  Slot& slot = slots_[(c * 0x9E37'79B1U) >> 26];
  if (slot.code_point != c) {
    SecretString mapped;
    unicode::append_lower(c, mapped);
    if (mapped.size() > sizeof(slot.bytes)) {
      out.append(mapped.view());
      return;
    }
    slot.code_point = c;
    slot.length = static_cast<std::uint8_t>(mapped.size());
    std::memcpy(slot.bytes, mapped.data(), mapped.size());
  }
  out.append(std::string_view(slot.bytes, slot.length));
}

void append_to_lower(std::string_view text, SecretString& out) {
  if (std::any_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    out.append(to_lower(text).view());
    return;
  }
  char* dest = out.extend(text.size());
  for (const char c : text) *dest++ = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

SecretString to_lower(std::string_view text) {
  // ICU stops at invalid bytes inconsistently, so lower-case the valid runs and copy invalid
  // bytes through unchanged.
  // Lower-casing rarely lengthens text; short results then fit inside the string object.
  SecretString out = SecretString::with_capacity(text.size() + text.size() / 8);
  LowerCaseCache cache;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t run_end = pos;
    bool ascii_only = true;
    while (run_end < text.size()) {
      run_end = ascii_run_end(text, run_end);
      if (run_end == text.size()) break;
      const auto decoded = decode_at(text, run_end);
      if (!decoded.valid) break;
      ascii_only = false;
      run_end += decoded.length;
    }
    const std::string_view run = text.substr(pos, run_end - pos);
    if (ascii_only || run.find(kCapitalSigma) == std::string_view::npos) {
      append_lower_each(run, cache, out);
    } else {
      append_lower_run(run, out);
    }
    if (run_end < text.size()) {
      out.push_back(text[run_end]);
      ++run_end;
    }
    pos = run_end;
  }
  return out;
}

const TwoByteLowerTable& two_byte_lower_table() {
  static const TwoByteLowerTable table = [] {
    // U+03A3 GREEK CAPITAL LETTER SIGMA.
    constexpr char32_t kCapitalSigmaChar = 0x03A3;
    TwoByteLowerTable built{};
    for (char32_t c = kFirstTwoByteChar; c < kFirstThreeByteChar; ++c) {
      if (c == kCapitalSigmaChar) continue;
      SecretString lowered;
      append_lower(c, lowered);
      if (lowered.size() > sizeof(TwoByteLower::bytes)) continue;
      TwoByteLower& entry = built[c - kFirstTwoByteChar];
      std::memcpy(entry.bytes, lowered.data(), lowered.size());
      entry.length = static_cast<std::uint8_t>(lowered.size());
      entry.white_space = is_white_space(c);
    }
    return built;
  }();
  return table;
}

bool changes_when_lowercased(char32_t c) noexcept {
  constexpr char32_t kTableEnd = 0x10000;
  static const std::array<std::uint64_t, kTableEnd / 64> table = [] {
    std::array<std::uint64_t, kTableEnd / 64> bits{};
    UErrorCode status = U_ZERO_ERROR;
    USet* set = uset_openEmpty();
    uset_applyIntPropertyValue(set, UCHAR_CHANGES_WHEN_LOWERCASED, 1, &status);
    const int32_t ranges = U_SUCCESS(status) ? uset_getItemCount(set) : 0;
    for (int32_t i = 0; i < ranges; ++i) {
      UChar32 first = 0;
      UChar32 last = 0;
      if (uset_getItem(set, i, &first, &last, nullptr, 0, &status) != 0) continue;
      for (UChar32 u = first; u <= last && u < static_cast<UChar32>(kTableEnd); ++u) {
        bits[static_cast<std::size_t>(u) / 64] |= std::uint64_t{1} << (u % 64);
      }
    }
    uset_close(set);
    // Without ICU's answer every character takes the slow path, which is always right.
    if (U_FAILURE(status)) bits.fill(~std::uint64_t{0});
    return bits;
  }();
  if (c < kTableEnd) return (table[c / 64] >> (c % 64) & 1) != 0;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CHANGES_WHEN_LOWERCASED) != 0;
}

void append_utf8(char32_t c, SecretString& out) {
  char buffer[4];
  std::size_t length = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), length, 4, static_cast<UChar32>(c), error);
  if (error) return;
  out.append(std::string_view(buffer, length));
}

void append_lower(char32_t c, SecretString& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    return;
  }
  UChar source[2];
  int32_t source_length = 0;
  UBool error = false;
  U16_APPEND(source, source_length, 2, static_cast<UChar32>(c), error);
  UChar lowered[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = u_strToLower(lowered, 8, source, source_length, "", &status);
  if (error || U_FAILURE(status)) {
    append_utf8(c, out);
    return;
  }
  for (int32_t i = 0; i < length;) {
    UChar32 mapped = 0;
    U16_NEXT(lowered, i, length, mapped);
    append_utf8(static_cast<char32_t>(mapped), out);
  }
}

std::string_view trim_white_space(std::string_view text) noexcept {
  std::size_t start = 0;
  while (start < text.size()) {
    const auto decoded = decode_at(text, start);
    if (!decoded.valid || !is_white_space(decoded.code_point)) break;
    start += decoded.length;
  }
  std::size_t end = text.size();
  while (end > start) {
    const std::size_t previous = previous_char_start(text, end);
    const auto decoded = decode_at(text, previous);
    if (!decoded.valid || !is_white_space(decoded.code_point)) break;
    end = previous;
  }
  return text.substr(start, end - start);
}

}  // namespace quivra_core::unicode

#include "platform/x11/compound_text.hpp"

#include <iconv.h>

#include <array>
#include <optional>

#include "quivra_core/unicode.hpp"
#include "support/utf8.hpp"

namespace quivra_desktop_lib::platform::x11 {

namespace {

constexpr char kEscape = '\x1B';
// The 8-bit control sequence introducer: compound text uses it for direction marks only.
constexpr char kCsi = '\x9B';
constexpr unsigned kRightHalfStart = 0xA0;
constexpr char32_t kUndefined = 0;

// The characters of the 96 bytes 0xA0..0xFF of one right half; kUndefined where the set has none.
using RightHalf = std::array<char32_t, 96>;

constexpr RightHalf kLatin1 = [] {
  RightHalf half{};
  for (unsigned i = 0; i < half.size(); ++i) half[i] = kRightHalfStart + i;
  return half;
}();

// The ISO 8859 parts by the final byte of their designation into the right half.
struct Part {
  char final_byte;
  const char* charset;  // iconv's name
};
constexpr std::array<Part, 14> kParts = {{
    {'B', "ISO-8859-2"},
    {'C', "ISO-8859-3"},
    {'D', "ISO-8859-4"},
    {'F', "ISO-8859-7"},
    {'G', "ISO-8859-6"},
    {'H', "ISO-8859-8"},
    {'L', "ISO-8859-5"},
    {'M', "ISO-8859-9"},
    {'T', "ISO-8859-11"},
    {'V', "ISO-8859-10"},
    {'Y', "ISO-8859-13"},
    {'_', "ISO-8859-14"},
    {'b', "ISO-8859-15"},
    {'f', "ISO-8859-16"},
}};

// The right half of `charset`, through a converter of this call's own: iconv keeps no state
// between converters, so no lock is needed. Nothing when iconv does not know the charset.
std::optional<RightHalf> convert_right_half(const char* charset) {
  const iconv_t converter = iconv_open("UTF-32LE", charset);
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  RightHalf half{};
  for (unsigned i = 0; i < half.size(); ++i) {
    char in = static_cast<char>(kRightHalfStart + i);
    std::array<unsigned char, 4> out{};
    char* in_at = &in;
    auto* out_at = reinterpret_cast<char*>(out.data());
    std::size_t in_left = 1;
    std::size_t out_left = out.size();
    if (iconv(converter, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
        out_left != 0) {
      half[i] = kUndefined;
      continue;
    }
    half[i] = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
  }
  iconv_close(converter);
  return half;
}

// The right halves one call meets, each converted once however often it is designated.
class RightHalves {
 public:
  // The right half `final_byte` designates; null when it names no part we read.
  const RightHalf* designated(char final_byte) {
    if (final_byte == 'A') return &kLatin1;
    for (std::size_t i = 0; i < kParts.size(); ++i) {
      if (kParts[i].final_byte != final_byte) continue;
      if (!tried_[i]) {
        tried_[i] = true;
        converted_[i] = convert_right_half(kParts[i].charset);
      }
      return converted_[i] ? &*converted_[i] : nullptr;
    }
    return nullptr;
  }

 private:
  std::array<bool, kParts.size()> tried_{};
  std::array<std::optional<RightHalf>, kParts.size()> converted_;
};

// The length of the direction mark `rest` starts with (CSI 1 ], CSI 2 ], CSI ]); 0 for any other
// control sequence.
std::size_t direction_mark_length(std::string_view rest) {
  if (rest.size() >= 2 && rest[1] == ']') return 2;
  if (rest.size() >= 3 && (rest[1] == '1' || rest[1] == '2') && rest[2] == ']') return 3;
  return 0;
}

// One left-to-right reading of compound text that hands every character to `emit`; false at the
// first thing it cannot read.
template <class Emit>
bool read_compound_text(std::string_view bytes, RightHalves& halves, Emit emit) {
  const RightHalf* right = &kLatin1;
  bool in_utf8 = false;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::string_view rest = bytes.substr(pos);
    if (rest[0] == '\0') {
      // Each string of a list starts afresh; a NUL at the very end only closes the last one.
      if (rest.size() > 1) emit(U'\n');
      right = &kLatin1;
      in_utf8 = false;
      ++pos;
    } else if (in_utf8) {
      if (rest.starts_with("\x1B%@")) {
        in_utf8 = false;
        pos += 3;
      } else if (rest[0] == kEscape) {
        return false;
      } else {
        emit(support::decode_utf8(bytes, pos));
      }
    } else if (rest[0] == kEscape) {
      if (rest.starts_with("\x1B%G")) {
        in_utf8 = true;
      } else if (rest.size() >= 3 && rest[1] == '-') {
        right = halves.designated(rest[2]);
        if (right == nullptr) return false;
      } else if (!rest.starts_with("\x1B(B")) {
        // ASCII is the only left half we read.
        return false;
      }
      pos += 3;
    } else if (rest[0] == kCsi) {
      const std::size_t length = direction_mark_length(rest);
      if (length == 0) return false;
      pos += length;
    } else {
      const auto byte = static_cast<unsigned char>(rest[0]);
      const char32_t cp = byte < kRightHalfStart ? byte : (*right)[byte - kRightHalfStart];
      if (cp == kUndefined) return false;
      emit(cp);
      ++pos;
    }
  }
  return true;
}

// A final byte of an ISO 2022 escape sequence.
bool is_final_byte(char c) {
  return c >= 0x30 && c <= 0x7E;
}

// Whether the bytes after an escape designate a set (ESC ( F, ESC ) F, ESC - F, ESC $ ( F,
// ESC $ ) F) or open a UTF-8 or extended segment (ESC % G, ESC % / F).
bool opens_compound_segment(std::string_view rest) {
  if (rest.starts_with("%G") || rest.starts_with("%/")) return true;
  if (rest.starts_with("$(") || rest.starts_with("$)")) rest.remove_prefix(1);
  return rest.size() >= 2 && (rest[0] == '(' || rest[0] == ')' || rest[0] == '-') &&
         is_final_byte(rest[1]);
}

}  // namespace

std::expected<quivra_core::SecretString, DecodeFailure> utf8_from_compound_text(
    std::string_view bytes, std::size_t max_bytes) {
  RightHalves halves;
  // The first reading only measures, so an over-long result is refused before any byte is copied.
  std::size_t size = 0;
  if (!read_compound_text(bytes, halves, [&](char32_t cp) { size += support::utf8_length(cp); })) {
    return std::unexpected(DecodeFailure::unreadable);
  }
  if (size > max_bytes) return std::unexpected(DecodeFailure::too_large);
  auto out = quivra_core::SecretString::with_capacity(size);
  read_compound_text(bytes, halves,
                     [&](char32_t cp) { quivra_core::unicode::append_utf8(cp, out); });
  return out;
}

bool has_compound_escape(std::string_view bytes) {
  for (std::size_t pos = bytes.find(kEscape); pos != std::string_view::npos;
       pos = bytes.find(kEscape, pos + 1)) {
    if (opens_compound_segment(bytes.substr(pos + 1))) return true;
  }
  return false;
}

}  // namespace quivra_desktop_lib::platform::x11

/*
 * Checks identifier formats and converts base64 for the rest of the core. IBANs are read through
 * for_each_compact_iban_byte, which skips separators and upper-cases letters without copying the
 * text. is_valid_iban then makes two passes: the first checks length, country prefix and alphabet
 * against a 26 x 26 length table built at compile time, and the second runs a streaming MOD-97
 * check. AHV13 and UID numbers are checked by their weighted check digits, and calendar dates by
 * range. Base64 is decoded into a SecretString and encoded without padding, so both results carry
 * the same wiping owner.
 */
#include "quivra_core/validators.hpp"

#include <algorithm>
#include <array>

#include "quivra_core/unicode.hpp"

namespace quivra_core::validators {
namespace {

constexpr bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}
constexpr bool is_upper(char c) noexcept {
  return c >= 'A' && c <= 'Z';
}
constexpr char to_upper_ascii(char c) noexcept {
  // Lower-case ASCII letters lie exactly 32 above their capitals; every other byte, non-ASCII ones
  // included, comes back unchanged.
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// One row covers every country that shares an IBAN length, so `codes` is their two-letter codes
// written back to back.
struct CountryLength {
  std::string_view codes;
  std::uint8_t length;
};

// IBAN lengths by country, two letters per code.
constexpr CountryLength kIbanLengths[] = {
    {"NO", 15},
    {"BE", 16},
    {"DKFIFOGLNL", 18},
    {"MKSI", 19},
    {"ATBAEEKZLTLUXK", 20},
    {"CHCRHRLILV", 21},
    {"BGBHDEGBGEIEMERS", 22},
    {"AEGIIL", 23},
    {"ADCZESMDPKROSASESKTNVG", 24},
    {"PT", 25},
    {"DZIRISTR", 26},
    {"FRGRITMCSM", 27},
    {"ALAZBYCYDOGTHULBMAPL", 28},
    {"BREGPSQAUA", 29},
    {"JOKWMU", 30},
    {"MTSC", 31},
    {"LC", 32},
};

// A 26 x 26 lookup of the table above; 0 marks an unknown code.
constexpr std::array<std::uint8_t, 26 * 26> kIbanLengthByCode = [] {
  // Each code lands at first letter times 26 plus second letter; for example "BE" becomes 1 * 26 +
  // 4 = 30, which holds 16. All other cells stay 0.
  std::array<std::uint8_t, 26 * 26> table{};
  for (const auto& row : kIbanLengths) {
    // Steps two bytes at a time; a trailing odd byte in a row would be skipped rather than read
    // past the end.
    for (std::size_t i = 0; i + 1 < row.codes.size(); i += 2) {
      table[static_cast<std::size_t>(row.codes[i] - 'A') * 26 +
            static_cast<std::size_t>(row.codes[i + 1] - 'A')] = row.length;
    }
  }
  return table;
}();

// Equal to the shortest length in the table.
constexpr std::size_t kIbanMinLength = 15;
// Longer than any table entry, so a text of 33 or 34 bytes gets past the length check and then
// fails the country check.
constexpr std::size_t kIbanMaxLength = 34;

// Separators people put into IBANs. The vertical tab, U+0085 and the line and paragraph
// separators are not among them.
bool is_iban_separator(char c) noexcept {
  // These bytes are dropped from the compact form and never reach `visit`.
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '-';
}

// Calls `visit` with every byte of the compact, upper-cased form of `text` until it returns false.
// Works on the text in place so no copy of the number is made.
template <typename Visit>
void for_each_compact_iban_byte(std::string_view text, Visit&& visit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    // ASCII bytes take one step each, and only separators are skipped.
    if (static_cast<unsigned char>(c) < 0x80) {
      ++pos;
      if (is_iban_separator(c)) continue;
      if (!visit(to_upper_ascii(c))) return;
      continue;
    }
    // A non-ASCII sequence is skipped whole when it decodes to a space separator. Otherwise each
    // of its raw bytes is passed on unchanged, which is never a digit or capital, so is_valid_iban
    // rejects it.
    const auto decoded = unicode::decode_at(text, pos);
    const std::size_t end = pos + decoded.length;
    if (decoded.valid && unicode::is_non_ascii_space_separator(decoded.code_point)) {
      pos = end;
      continue;
    }
    for (; pos < end; ++pos) {
      if (!visit(text[pos])) return;
    }
  }
}

// A digit appends one decimal digit to the remainder. A capital stands for two digits (A = 10 up
// to Z = 35), so the remainder is shifted by 100. Since r < 97, r * 100 + 35 never exceeds 9635.
// The caller must pass only digits or capitals.
constexpr unsigned mod97_step(unsigned r, char c) noexcept {
  if (is_digit(c)) return (r * 10 + static_cast<unsigned>(c - '0')) % 97;
  return (r * 100 + static_cast<unsigned>(c - 'A' + 10)) % 97;
}

// Accepts the characters of both the standard and the URL-safe alphabet, so text mixing the two
// still decodes.
int base64_value(char c) noexcept {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

constexpr std::size_t kBase64MinLength = 12;

}  // namespace

std::optional<std::size_t> iban_country_length(std::string_view code) {
  // Only two upper-case ASCII letters are looked up, so "be" or "B" give nullopt.
  if (code.size() != 2 || !is_upper(code[0]) || !is_upper(code[1])) return std::nullopt;
  const std::uint8_t length = kIbanLengthByCode[static_cast<std::size_t>(code[0] - 'A') * 26 +
                                                static_cast<std::size_t>(code[1] - 'A')];
  // A zero cell means the code is not in the table.
  if (length == 0) return std::nullopt;
  return length;
}

bool is_valid_iban(std::string_view text) {
  // First pass: length, the four leading bytes and the alphabet of the rest.
  std::size_t length = 0;
  char head[4] = {};
  bool body_alphanumeric = true;
  // The head bytes are stored unchecked and tested after the pass. Returning false stops the walk
  // once the text is too long or a body byte is bad, so a long input is not read to its end.
  for_each_compact_iban_byte(text, [&](char c) {
    if (length < 4) {
      head[length] = c;
    } else if (!is_digit(c) && !is_upper(c)) {
      body_alphanumeric = false;
    }
    ++length;
    // The walk stops on the 35th byte; length is then 35, so the check below rejects it.
    return length <= kIbanMaxLength && body_alphanumeric;
  });
  if (length < kIbanMinLength || length > kIbanMaxLength || !body_alphanumeric) return false;
  if (!is_upper(head[0]) || !is_upper(head[1]) || !is_digit(head[2]) || !is_digit(head[3])) {
    return false;
  }
  // An optional that holds nothing never equals a size, so an unknown country fails here too.
  if (iban_country_length(std::string_view(head, 2)) != length) return false;
  const int check_digits = (head[2] - '0') * 10 + (head[3] - '0');
  // Check digits outside 2 to 98 are rejected before any arithmetic is done.
  if (check_digits < 2 || check_digits > 98) return false;

  // Second pass: MOD-97 over the body, then over the four leading bytes moved to the end.
  unsigned remainder = 0;
  std::size_t index = 0;
  // This walk yields the same byte sequence as the first, so indices 0 to 3 are exactly the bytes
  // in `head`.
  for_each_compact_iban_byte(text, [&](char c) {
    if (index++ >= 4) remainder = mod97_step(remainder, c);
    return true;
  });
  // Moving the country code and check digits to the end is the IBAN rearrangement; a valid number
  // leaves remainder 1.
  for (const char c : head) remainder = mod97_step(remainder, c);
  return remainder == 1;
}

// Only digits count; dots or spaces between them are skipped. The first three digits must be 756.
// Digits 0 to 11 are weighted 1, 3, 1, 3 and so on; digit 12 is the check digit; a fourteenth
// digit fails.
bool is_valid_ahv13(std::string_view text) {
  constexpr char kPrefix[] = {'7', '5', '6'};
  std::size_t count = 0;
  unsigned weighted_sum = 0;
  unsigned check_digit = 0;
  for (const char c : text) {
    if (!is_digit(c)) continue;
    const auto digit = static_cast<unsigned>(c - '0');
    // kPrefix is indexed only while count < 3, so it is never read past its end.
    if (count < 3 && c != kPrefix[count]) return false;
    if (count < 12) {
      weighted_sum += count % 2 == 0 ? digit : 3 * digit;
    } else if (count == 12) {
      check_digit = digit;
    } else {
      return false;
    }
    ++count;
  }
  // The check digit tops the sum up to a multiple of ten: a sum of 43 needs 7, and a sum of 40
  // needs 0 through the outer % 10.
  return count == 13 && check_digit == (10 - weighted_sum % 10) % 10;
}

// The text must start with CHE in any case. Only the digits after it count, with eight weighted
// digits followed by a ninth check digit.
bool is_valid_uid_mod11(std::string_view text) {
  if (text.size() < 3 || to_upper_ascii(text[0]) != 'C' || to_upper_ascii(text[1]) != 'H' ||
      to_upper_ascii(text[2]) != 'E') {
    return false;
  }
  constexpr unsigned kWeights[] = {5, 4, 3, 2, 7, 6, 5, 4};
  std::size_t count = 0;
  unsigned weighted_sum = 0;
  unsigned check_digit = 0;
  bool all_zero = true;
  for (const char c : text.substr(3)) {
    if (!is_digit(c)) continue;
    const auto digit = static_cast<unsigned>(c - '0');
    // A tenth digit is refused as soon as it appears.
    if (count == 9) return false;
    all_zero = all_zero && digit == 0;
    if (count < 8) {
      weighted_sum += kWeights[count] * digit;
    } else {
      check_digit = digit;
    }
    ++count;
  }
  // An all-zero number would pass the arithmetic, so it is refused separately.
  if (count != 9 || all_zero) return false;
  const unsigned r = weighted_sum % 11;
  // Remainder 1 would require check digit 10, which no single digit can be.
  if (r == 1) return false;
  // For example, a sum of 60 gives r = 5 and check digit 6; r = 0 gives 0.
  return check_digit == (r == 0 ? 0 : 11 - r);
}

bool is_valid_calendar_date(std::uint32_t day, std::uint32_t month, std::uint32_t year) {
  // Years outside 1900 to 2099 and day 0 are refused.
  if (year < 1900 || year > 2099 || month < 1 || month > 12 || day < 1) return false;
  constexpr std::uint32_t kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2000 is a leap year and 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const std::uint32_t days = month == 2 && leap ? 29 : kDaysInMonth[month - 1];
  return day <= days;
}

std::optional<SecretString> decode_base64_bytes(std::string_view text) {
  if (text.size() < kBase64MinLength) return std::nullopt;
  // Data ends at the first '='. When there is none, find returns npos and min turns it into the
  // full size.
  const std::size_t data_end = std::min(text.find('='), text.size());
  const std::size_t padding = text.size() - data_end;
  // At most two '=' may follow, and nothing else may come after them.
  if (padding > 2 || text.find_first_not_of('=', data_end) != std::string_view::npos) {
    return std::nullopt;
  }
  // Padded text must have a total length that is a multiple of four; unpadded text of any allowed
  // length is accepted.
  if (padding > 0 && text.size() % 4 != 0) return std::nullopt;
  // A lone final character carries only 6 bits, which is too few for a byte.
  if (data_end % 4 == 1) return std::nullopt;

  const std::size_t tail = data_end % 4;
  // Every four characters give three bytes, and a tail of 2 or 3 characters gives 1 or 2 bytes.
  // For example, data_end 14 gives 3 * 3 + 1 = 10.
  const std::size_t size = data_end / 4 * 3 + (tail == 0 ? 0 : tail - 1);
  SecretString bytes = SecretString::with_capacity(size);
  char* out = bytes.extend(size);
  std::uint32_t bits = 0;
  std::size_t bit_count = 0;
  for (std::size_t i = 0; i < data_end; ++i) {
    const int value = base64_value(text[i]);
    // Returning drops `bytes`, which wipes what was decoded so far.
    if (value < 0) return std::nullopt;
    // Only the low bit_count + 6 bits are read, so bits shifted out of the 32-bit word do not
    // matter. bit_count stays below 8 after each output byte, and the 2 or 4 bits left after the
    // last character are not emitted.
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      *out++ = static_cast<char>((bits >> bit_count) & 0xFF);
    }
  }
  return bytes;
}

SecretString encode_base64_nopad(std::string_view bytes, bool url_safe) {
  static constexpr char kStandard[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  static constexpr char kUrlSafe[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  const char* alphabet = url_safe ? kUrlSafe : kStandard;
  // The output length is 4n/3 rounded up: 1 byte gives 2 characters, 2 give 3 and 3 give 4.
  const std::size_t size = (bytes.size() * 4 + 2) / 3;
  SecretString encoded = SecretString::with_capacity(size);
  char* out = encoded.extend(size);
  std::size_t i = 0;
  // Each full group of three bytes becomes four characters of six bits each.
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group =
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
        static_cast<unsigned char>(bytes[i + 2]);
    *out++ = alphabet[group >> 18];
    *out++ = alphabet[(group >> 12) & 0x3F];
    *out++ = alphabet[(group >> 6) & 0x3F];
    *out++ = alphabet[group & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  // A remainder of one byte gives two characters and of two bytes gives three; no '=' is appended.
  if (rest > 0) {
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2)
      group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    *out++ = alphabet[group >> 18];
    *out++ = alphabet[(group >> 12) & 0x3F];
    if (rest == 2) *out++ = alphabet[(group >> 6) & 0x3F];
  }
  return encoded;
}

}  // namespace quivra_core::validators

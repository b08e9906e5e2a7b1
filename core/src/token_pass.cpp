#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "quivra_core/secret_string.hpp"
#include "quivra_core/unicode.hpp"
#include "quivra_core/validators.hpp"
#include "structured_tokens.hpp"

namespace quivra_core::detectors::structured {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// What each byte means to the token pass, looked up once per byte of the text.
enum ByteClass : std::uint8_t {
  kSeparator = 1,
  kKeyValueMark = 2,  // "=" or ":", where a key-value cut may apply
  kAtSign = 4,
  kNotBase64 = 8,  // outside both base64 alphabets and "="
  kColon = 16,     // every URI has one after its scheme
};

constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    const bool base64 = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '-' || c == '_' ||
                        c == '=';
    if (!base64) table[c] |= kNotBase64;
  }
  for (const char c : std::string_view("\t\n\f\r \"'(),;<>[]{}")) {
    table[static_cast<unsigned char>(c)] |= kSeparator;
  }
  table['='] |= kKeyValueMark;
  table[':'] |= kKeyValueMark;
  table['@'] |= kAtSign;
  table[':'] |= kColon;
  return table;
}();

// Base64 is decoded from 12 bytes on.
constexpr std::size_t kMinBase64Length = 12;

constexpr std::uint8_t byte_class(char c) noexcept {
  return kByteClasses[static_cast<unsigned char>(c)];
}

// The union of the classes of a token's bytes, so the tests that need an "@", a key-value mark or
// pure base64 are skipped for the many tokens that cannot pass them.
std::uint8_t classes_of(std::string_view token) noexcept {
  std::uint8_t classes = 0;
  for (const char c : token) classes |= byte_class(c);
  return classes;
}

// Where the tested part of a token begins: "key=value" and "key:value" are tested as the value,
// while URLs keep their scheme, also when their query holds "=".
std::size_t key_value_cut(std::string_view token) noexcept {
  const std::size_t equals = token.find('=');
  if (equals != npos) {
    if (equals + 1 == token.size() || token.substr(0, equals).find("://") != npos) return 0;
    return equals + 1;
  }
  const std::size_t colon = token.find(':');
  if (colon == npos || colon + 1 == token.size() || token.substr(colon).starts_with("://")) {
    return 0;
  }
  return colon + 1;
}

constexpr std::array<std::string_view, 12> kCredentialSchemes = {
    "postgres://", "postgresql://", "mysql://", "mariadb://", "mongodb://", "mongodb+srv://",
    "redis://",    "rediss://",     "amqp://",  "amqps://",   "http://",    "https://"};

// A URI whose authority carries a user name and a password ("user:pass@host").
bool is_credential_uri(std::string_view token) noexcept {
  bool known_scheme = false;
  for (const std::string_view scheme : kCredentialSchemes) {
    known_scheme = known_scheme || starts_with_ascii_ci(token, scheme);
  }
  if (!known_scheme) return false;
  const std::string_view after_scheme = token.substr(token.find("://") + 3);
  const std::string_view authority = after_scheme.substr(0, after_scheme.find_first_of("/?#"));
  const std::size_t at = authority.rfind('@');
  if (at == npos || at == 0) return false;
  return authority.substr(0, at).find(':') != npos;
}

// Vendor prefixes that mark a key on their own, whatever follows: Anthropic, OpenAI project keys,
// hyphenated live keys, Stripe live and test secret keys, GitHub classic and fine-grained tokens.
constexpr std::array<std::string_view, 7> kApiKeyPrefixes = {
    "sk-ant-api", "sk-proj-", "sk-live-", "sk_live_", "sk_test_", "ghp_", "github_pat_"};
// Slack bot, user, app and legacy workspace tokens.
constexpr std::array<std::string_view, 4> kSlackPrefixes = {"xoxb-", "xoxp-", "xoxa-", "xoxs-"};
constexpr std::size_t kSlackMinLength = 18;
constexpr std::string_view kAwsAccessKeyPrefix = "AKIA";
constexpr std::size_t kAwsAccessKeyLength = 20;

// Code points, every invalid byte counting as one.
std::size_t character_count(std::string_view text) noexcept {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += unicode::decode_at(text, pos).length) ++count;
  return count;
}

bool is_api_key(std::string_view token) noexcept {
  for (const std::string_view prefix : kApiKeyPrefixes) {
    if (token.starts_with(prefix)) return true;
  }
  if (token.size() == kAwsAccessKeyLength && token.starts_with(kAwsAccessKeyPrefix)) {
    bool all_alnum = true;
    for (const char c : token) all_alnum = all_alnum && is_ascii_alnum(c);
    if (all_alnum) return true;
  }
  // The minimum counts characters; bytes are only a quick upper bound.
  if (token.size() >= kSlackMinLength) {
    for (const std::string_view prefix : kSlackPrefixes) {
      if (token.starts_with(prefix)) return character_count(token) >= kSlackMinLength;
    }
  }
  return false;
}

bool is_json_web_token(std::string_view token) noexcept {
  constexpr std::size_t kMinLength = 36;
  constexpr std::size_t kMinPart = 8;
  if (token.size() < kMinLength || !token.starts_with("eyJ")) return false;
  const std::size_t first_dot = token.find('.');
  if (first_dot == npos) return false;
  const std::size_t second_dot = token.find('.', first_dot + 1);
  if (second_dot == npos || token.find('.', second_dot + 1) != npos) return false;
  return first_dot >= kMinPart && second_dot - first_dot - 1 >= kMinPart &&
         token.size() - second_dot - 1 >= kMinPart;
}

bool is_ahv_token(std::string_view token) {
  const bool shaped = token.starts_with("756.") || token.starts_with("756-") ||
                      (token.size() == 13 && token.starts_with("756"));
  return shaped && validators::is_valid_ahv13(token);
}

bool is_uid_token(std::string_view token) {
  return starts_with_ascii_ci(token, "che") && validators::is_valid_uid_mod11(token);
}

bool is_email(std::string_view token) noexcept {
  const std::size_t at = token.find('@');
  if (at == npos || at == 0 || token.find('@', at + 1) != npos) return false;
  const std::string_view domain = token.substr(at + 1);
  if (domain.size() < 4 || domain.front() == '.' || token.front() == '.' || token[at - 1] == '.') {
    return false;
  }
  const std::size_t last_dot = domain.rfind('.');
  if (last_dot == npos) return false;
  const std::string_view top_level = domain.substr(last_dot + 1);
  if (top_level.size() < 2) return false;
  for (const char c : top_level) {
    if (!is_ascii_letter(c)) return false;
  }
  return true;
}

// The beginning shared by the Anthropic, OpenAI project and hyphenated live keys, the AWS
// access-key prefix, and words that announce a credential.
constexpr std::array<std::string_view, 5> kDecodedTriggers = {"sk-", "akia", "secret", "bearer",
                                                              "password"};

// One pass over the text, comparing ASCII letters in lower case, so no lower-case copy is made.
bool contains_trigger(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = ascii_lower(text[i]);
    // Only a few bytes begin a trigger; the rest are passed after one comparison.
    if (c != 's' && c != 'a' && c != 'b' && c != 'p') continue;
    for (const std::string_view trigger : kDecodedTriggers) {
      if (c == trigger.front() && starts_with_ascii_ci(text.substr(i), trigger)) return true;
    }
  }
  return false;
}
static_assert(std::ranges::all_of(kDecodedTriggers, [](std::string_view t) {
  return t.front() == 's' || t.front() == 'a' || t.front() == 'b' || t.front() == 'p';
}));

// The 6-bit value of each base64 byte, in either alphabet.
constexpr std::array<std::uint8_t, 256> kBase64Values = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned c = 0; c < 26; ++c) {
    table['A' + c] = static_cast<std::uint8_t>(c);
    table['a' + c] = static_cast<std::uint8_t>(26 + c);
  }
  for (unsigned c = 0; c < 10; ++c) table['0' + c] = static_cast<std::uint8_t>(52 + c);
  table['+'] = table['-'] = 62;
  table['/'] = table['_'] = 63;
  return table;
}();

// True when two decoded bytes, in lower case, are how a trigger begins.
constexpr bool begins_trigger(char first, char second) noexcept {
  for (const std::string_view trigger : kDecodedTriggers) {
    if (first == trigger[0] && second == trigger[1]) return true;
  }
  return false;
}

// A quick look at the bytes a token of base64 decodes to, without keeping them: they can only
// name a credential if two of them begin a trigger, and only be an AHV number (13 digits) or an
// IBAN (15 letters and digits at least) if 13 of them are ASCII letters or digits. Most long words
// decode to neither, so no decoded copy is made for them. Decodes as the validator does, up to the
// first "=".
bool may_hide_secret(std::string_view token) noexcept {
  constexpr unsigned kMinLettersAndDigits = 13;
  std::uint32_t bits = 0;
  unsigned bit_count = 0;
  unsigned letters_and_digits = 0;
  char previous = '\0';
  for (const char c : token) {
    if (c == '=') break;
    bits = (bits << 6) | kBase64Values[static_cast<unsigned char>(c)];
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      const char byte = ascii_lower(static_cast<char>((bits >> bit_count) & 0xFF));
      letters_and_digits += is_ascii_alnum(byte) ? 1 : 0;
      if (begins_trigger(previous, byte) || letters_and_digits == kMinLettersAndDigits) {
        return true;
      }
      previous = byte;
    }
  }
  return false;
}

// Base64 whose decoded text names a credential or is an AHV number or an IBAN.
bool hides_secret_in_base64(std::string_view token) {
  if (!may_hide_secret(token)) return false;
  const std::optional<SecretString> decoded = validators::decode_base64_bytes(token);
  if (!decoded) return false;
  // The decoded bytes need not be UTF-8. Read as text, each invalid byte would become U+FFFD;
  // but the tests below look only at ASCII bytes and their order (the trigger words, the digits
  // of an AHV number, an IBAN that must be all ASCII), which that replacement leaves as they
  // are, so the bytes are tested directly and no text copy is made.
  const std::string_view bytes = decoded->view();
  return contains_trigger(bytes) || validators::is_valid_ahv13(bytes) ||
         validators::is_valid_iban(bytes);
}

// The first test that fits decides; each test is linear in the token.
constexpr bool may_start_uri(char lower_first) noexcept {
  return lower_first == 'p' || lower_first == 'm' || lower_first == 'r' || lower_first == 'a' ||
         lower_first == 'h';
}
constexpr bool may_start_key(char first, char second) noexcept {
  return (first == 's' && second == 'k') || (first == 'g' && (second == 'h' || second == 'i')) ||
         (first == 'A' && second == 'K') || (first == 'x' && second == 'o');
}
// The first-byte gates below must let every scheme and prefix through.
static_assert(std::ranges::all_of(kCredentialSchemes,
                                  [](std::string_view s) { return may_start_uri(s.front()); }));
static_assert(std::ranges::all_of(kApiKeyPrefixes,
                                  [](std::string_view s) { return may_start_key(s[0], s[1]); }));
static_assert(std::ranges::all_of(kSlackPrefixes,
                                  [](std::string_view s) { return may_start_key(s[0], s[1]); }));
static_assert(may_start_key(kAwsAccessKeyPrefix[0], kAwsAccessKeyPrefix[1]));

// A set of pairs of bytes, one bit for each possible pair.
class BytePairSet {
 public:
  constexpr void add(char first, char second) noexcept {
    bits_[index(first, second) / 64] |= std::uint64_t{1} << (index(first, second) % 64);
  }
  [[nodiscard]] constexpr bool contains(char first, char second) const noexcept {
    return ((bits_[index(first, second) / 64] >> (index(first, second) % 64)) & 1U) != 0;
  }

 private:
  static constexpr unsigned index(char first, char second) noexcept {
    return static_cast<unsigned char>(first) * 256U + static_cast<unsigned char>(second);
  }
  std::array<std::uint64_t, 256 * 256 / 64> bits_{};
};

// The first three bytes of every key prefix, web token, AHV number and UID number (in either
// case), as the pairs of bytes at offsets 0 and 1. A token whose first three bytes are not both
// pairs begins none of them.
struct ThreeByteBeginnings {
  BytePairSet first_pairs;
  BytePairSet second_pairs;

  constexpr void add(std::string_view beginning) noexcept {
    first_pairs.add(beginning[0], beginning[1]);
    second_pairs.add(beginning[1], beginning[2]);
  }
  [[nodiscard]] constexpr bool may_begin(char first, char second, char third) const noexcept {
    return first_pairs.contains(first, second) && second_pairs.contains(second, third);
  }
};

constexpr ThreeByteBeginnings kFindingBeginnings = [] {
  ThreeByteBeginnings beginnings;
  for (const std::string_view prefix : kApiKeyPrefixes) beginnings.add(prefix);
  for (const std::string_view prefix : kSlackPrefixes) beginnings.add(prefix);
  beginnings.add(kAwsAccessKeyPrefix);
  beginnings.add("eyJ");
  beginnings.add("756");
  for (const std::string_view uid : {"che", "chE", "cHe", "cHE", "Che", "ChE", "CHe", "CHE"}) {
    beginnings.add(uid);
  }
  return beginnings;
}();

const Finding* classify_token(std::string_view token, std::uint8_t classes) {
  // Most tokens are plain words. A test that needs particular first bytes is skipped when the
  // token starts otherwise: it could only answer false.
  const char first = token.front();
  const char second = token.size() > 1 ? token[1] : '\0';
  const char lower_first = ascii_lower(first);
  if ((classes & kColon) != 0 && may_start_uri(lower_first) && is_credential_uri(token)) {
    return &kCredentialUri;
  }
  if (may_start_key(first, second) && is_api_key(token)) return &kApiKey;
  if (first == 'e' && second == 'y' && is_json_web_token(token)) return &kJsonWebToken;
  if (first == '7' && second == '5' && is_ahv_token(token)) return &kAhv;
  if (lower_first == 'c' && ascii_lower(second) == 'h' && is_uid_token(token)) return &kUid;
  if ((classes & kAtSign) != 0 && is_email(token)) return &kEmail;
  // Decoding needs at least 12 bytes, all of them base64 or "=".
  if (token.size() >= kMinBase64Length && (classes & kNotBase64) == 0 &&
      hides_secret_in_base64(token)) {
    return &kObfuscated;
  }
  return nullptr;
}

// A quick test that passes over most plain words: without "=", ":" or "@" a token is not cut and
// can only be a key, a web token, an AHV or UID number (each known by its first three bytes) or
// long base64. One branch on an expression without branches, as most tokens are plain words.
bool may_hold_finding(std::string_view token, std::uint8_t classes) noexcept {
  const char second = token.size() > 1 ? token[1] : '\0';
  const char third = token.size() > 2 ? token[2] : '\0';
  const bool marked = (classes & (kKeyValueMark | kAtSign)) != 0;
  const bool long_base64 = token.size() >= kMinBase64Length && (classes & kNotBase64) == 0;
  return marked | long_base64 | kFindingBeginnings.may_begin(token[0], second, third);
}

// The key-value cut and the tests, for the few tokens the quick test lets through. Kept out of the
// scanning loop, where its inlined code would crowd the loop's registers.
[[gnu::noinline]] void test_token(std::string_view text, std::size_t start, std::size_t end,
                                  std::uint8_t classes, CandidateList& out) {
  if ((classes & kKeyValueMark) != 0) {
    const std::size_t cut = key_value_cut(text.substr(start, end - start));
    if (cut > 0) {
      start += cut;
      classes = classes_of(text.substr(start, end - start));
    }
  }
  if (const Finding* finding = classify_token(text.substr(start, end - start), classes)) {
    append_finding(start, end, *finding, out);
  }
}

}  // namespace

void scan_tokens(std::string_view text, CandidateList& out) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if ((byte_class(text[pos]) & kSeparator) != 0) {
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    std::uint8_t classes = 0;
    while (pos < text.size()) {
      const std::uint8_t c = byte_class(text[pos]);
      if ((c & kSeparator) != 0) break;
      classes |= c;
      ++pos;
    }
    std::size_t end = pos;
    while (end > start && text[end - 1] == '.') --end;
    if (end == start) continue;
    // The cut-off dots counted as non-base64, which matters only to a token long enough for it.
    if (end < pos && end - start >= kMinBase64Length) {
      classes = classes_of(text.substr(start, end - start));
    }
    if (may_hold_finding(text.substr(start, end - start), classes)) {
      test_token(text, start, end, classes, out);
    }
  }
}

}  // namespace quivra_core::detectors::structured

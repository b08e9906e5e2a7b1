#include <array>
#include <string_view>

#include "quivra_core/secret_string.hpp"
#include "quivra_core/validators.hpp"
#include "structured_tokens.hpp"
#include "unicode.hpp"

namespace quivra_core::detectors::structured {
namespace {

constexpr std::size_t npos = std::string_view::npos;

constexpr bool is_token_separator(char c) noexcept {
  switch (c) {
    case '\t':
    case '\n':
    case '\f':
    case '\r':
    case ' ':
    case '"':
    case '\'':
    case '(':
    case ')':
    case ',':
    case ';':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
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

// The decoded bytes read as text, every invalid byte written as U+FFFD.
SecretString lossy_utf8(std::string_view bytes) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  const auto char_at = [&](std::size_t pos) {
    // ASCII needs no decoding; it is most of what base64 usually hides.
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) return unicode::DecodedChar{0, 1, true};
    return unicode::decode_at(bytes, pos);
  };
  std::size_t size = 0;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const unicode::DecodedChar c = char_at(pos);
    size += c.valid ? c.length : kReplacement.size();
    pos += c.length;
  }
  SecretString text = SecretString::with_capacity(size);
  std::size_t run_start = 0;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const unicode::DecodedChar c = char_at(pos);
    if (!c.valid) {
      text.append(bytes.substr(run_start, pos - run_start));
      text.append(kReplacement);
      run_start = pos + c.length;
    }
    pos += c.length;
  }
  text.append(bytes.substr(run_start));
  return text;
}

// The beginning shared by the Anthropic, OpenAI project and hyphenated live keys, the AWS
// access-key prefix, and words that announce a credential.
constexpr std::array<std::string_view, 5> kDecodedTriggers = {"sk-", "akia", "secret", "bearer",
                                                              "password"};

// One pass over the text, comparing ASCII letters in lower case, so no lower-case copy is made.
bool contains_trigger(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = ascii_lower(text[i]);
    for (const std::string_view trigger : kDecodedTriggers) {
      if (c == trigger.front() && starts_with_ascii_ci(text.substr(i), trigger)) return true;
    }
  }
  return false;
}

// Base64 whose decoded text names a credential or is an AHV number or an IBAN.
bool hides_secret_in_base64(std::string_view token) {
  const std::optional<SecretString> decoded = validators::decode_base64_bytes(token);
  if (!decoded) return false;
  const SecretString text = lossy_utf8(decoded->view());
  return contains_trigger(text.view()) || validators::is_valid_ahv13(text.view()) ||
         validators::is_valid_iban(text.view());
}

// The first test that fits decides; each test is linear in the token.
const FindingLabels* classify_token(std::string_view token) {
  if (is_credential_uri(token)) return &kCredentialUri;
  if (is_api_key(token)) return &kApiKey;
  if (is_json_web_token(token)) return &kJsonWebToken;
  if (is_ahv_token(token)) return &kAhv;
  if (is_uid_token(token)) return &kUid;
  if (is_email(token)) return &kEmail;
  if (hides_secret_in_base64(token)) return &kObfuscated;
  return nullptr;
}

}  // namespace

void scan_tokens(std::string_view text, CandidateList& out) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (is_token_separator(text[pos])) {
      ++pos;
      continue;
    }
    std::size_t start = pos;
    while (pos < text.size() && !is_token_separator(text[pos])) ++pos;
    std::size_t end = pos;
    while (end > start && text[end - 1] == '.') --end;
    if (end == start) continue;
    start += key_value_cut(text.substr(start, end - start));
    if (const FindingLabels* labels = classify_token(text.substr(start, end - start))) {
      append_finding(text, start, end, *labels, out);
    }
  }
}

}  // namespace quivra_core::detectors::structured

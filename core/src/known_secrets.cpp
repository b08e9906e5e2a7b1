#include "detectors.hpp"
#include "literal_match.hpp"
#include "quivra_core/unicode.hpp"

namespace quivra_core::detectors {
namespace {

constexpr std::size_t kMinSecretBytes = 8;
constexpr FindingLabels kExactLabels{"SECRET", "L3", "Brisol SecretScrubber (Keychain)"};
constexpr FindingLabels kEncodedLabels{"OBFUSCATED", "L1", "Brisol 3-Align Base64 SecretScrubber"};

// Characters of a base64 or percent-encoded run around an encoded fragment.
bool is_encoded_run_byte(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '%' ||
         c == '+' || c == '-' || c == '/' || c == '_';
}

// One candidate per run of encoded text holding `fragment`: the run is widened to its whole
// extent (trailing "=" padding included), and the search continues after it so a run holding the
// fragment twice still gives one candidate.
void add_encoded_runs(std::string_view text, std::string_view fragment, CandidateList& out) {
  const RepeatedSearch search(text, fragment);
  std::size_t pos = 0;
  while (true) {
    const std::size_t match = search.next(pos);
    if (match == std::string_view::npos) return;
    std::size_t start = match;
    while (start > 0 && is_encoded_run_byte(text[start - 1])) --start;
    std::size_t end = match + fragment.size();
    while (end < text.size() && (is_encoded_run_byte(text[end]) || text[end] == '=')) ++end;
    out.add(start, end, kEncodedLabels, 100);
    pos = end;
  }
}

}  // namespace

void detect_known_secrets(std::string_view text, const std::vector<std::string>& secrets,
                          CandidateList& out) {
  for (const std::string& entry : secrets) {
    // A view into the caller's entry: trimming makes no copy that would need wiping.
    const std::string_view secret = unicode::trim_white_space(entry);
    if (secret.size() < kMinSecretBytes) continue;
    add_literal_matches(text, secret, kExactLabels, 100, false, out);
    const std::vector<SecretString> fragments = secret_obfuscation_patterns(secret);
    for (const SecretString& fragment : fragments) {
      if (!fragment.empty()) add_encoded_runs(text, fragment.view(), out);
    }
  }
}

}  // namespace quivra_core::detectors

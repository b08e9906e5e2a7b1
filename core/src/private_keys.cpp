#include "detectors.hpp"
#include "literal_match.hpp"

namespace quivra_core::detectors {
namespace {

constexpr std::string_view kBeginMarker = "-----BEGIN ";
constexpr std::string_view kEndMarker = "-----END ";
constexpr std::string_view kPrivateKeyEnding = "PRIVATE KEY-----";
constexpr std::string_view kPgpEnding = "PGP PRIVATE KEY BLOCK-----";
constexpr std::size_t kNone = std::string_view::npos;
constexpr FindingLabels kPrivateKeyLabels{"SECRET", "L3",
                                          "Brisol SecretScrubber (PEM Private Key)"};

// The line a begin marker stands on. Remembered, so that many begin markers on one long line are
// judged without reading the line again for each of them.
struct BeginLine {
  // The line feed ending the line, or the end of the text.
  std::size_t end = 0;
  // Start of the last private-key or PGP ending on the line (from the first marker seen on it).
  std::size_t last_ending = kNone;
};

std::size_t line_end(std::string_view text, std::size_t from) {
  const std::size_t feed = text.find('\n', from);
  return feed == kNone ? text.size() : feed;
}

BeginLine read_begin_line(std::string_view text, std::size_t begin) {
  BeginLine line;
  line.end = line_end(text, begin);
  const std::string_view rest = text.substr(begin, line.end - begin);
  const std::size_t private_key = rest.rfind(kPrivateKeyEnding);
  const std::size_t pgp = rest.rfind(kPgpEnding);
  if (private_key != kNone && (pgp == kNone || private_key > pgp)) {
    line.last_ending = begin + private_key;
  } else if (pgp != kNone) {
    line.last_ending = begin + pgp;
  }
  return line;
}

// Where a private-key block whose begin line ends at `from` ends: just after the ending on its
// end line, or at the end of the text when the end marker or its ending is missing.
std::size_t block_end(std::string_view text, std::size_t from) {
  const std::size_t marker = find_bytes(text, kEndMarker, from);
  if (marker == kNone) return text.size();
  const std::string_view end_line = text.substr(marker, line_end(text, marker) - marker);
  if (const std::size_t at = find_bytes(end_line, kPrivateKeyEnding); at != kNone) {
    return marker + at + kPrivateKeyEnding.size();
  }
  if (const std::size_t at = find_bytes(end_line, kPgpEnding); at != kNone) {
    return marker + at + kPgpEnding.size();
  }
  return text.size();
}

}  // namespace

void detect_private_key_blocks(std::string_view text, CandidateList& out) {
  std::size_t pos = 0;
  BeginLine line;
  bool have_line = false;
  while (true) {
    const std::size_t begin = find_bytes(text, kBeginMarker, pos);
    if (begin == kNone) return;
    if (!have_line || begin >= line.end) {
      line = read_begin_line(text, begin);
      have_line = true;
    }
    // Certificates and public keys carry no private-key ending on their begin line.
    if (line.last_ending == kNone || line.last_ending < begin) {
      pos = begin + kBeginMarker.size();
      continue;
    }
    const std::size_t end = block_end(text, line.end);
    out.add(begin, end, kPrivateKeyLabels, 100);
    pos = end;
  }
}

}  // namespace quivra_core::detectors

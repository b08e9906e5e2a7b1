/*
 * Implements the shared fuzz helpers: a clamped byte reader that turns the input's front into
 * settings, UTF-8 checking and repair, and two oracles that recheck a scrub or a rehydration on
 * their own. check_sanitize_outcome normalises the input itself, rebuilds the expected output from
 * the spans, then rehydrates through the vault and compares with restore_all, a plain placeholder
 * lookup that ignores link contexts. check_rehydrate_outcome uses restore_all the same way to
 * check counts and the output bound. Every failed check goes through require to fail.
 */
#include "fuzz_support.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "quivra_core/unicode.hpp"

namespace quivra_fuzz {

using quivra_core::SanitizeOutcome;
using quivra_core::vault::RehydrateOutcome;
using quivra_core::vault::SessionVault;

// Aborting rather than returning makes the fuzzer treat the broken invariant as a crash and keep
// the input that caused it.
void fail(const char* invariant) {
  std::fprintf(stderr, "invariant broken: %s\n", invariant);
  std::abort();
}

// Past the end it returns 0 without moving, so a short input still yields defined settings.
std::uint8_t ByteReader::byte() {
  if (pos_ >= bytes_.size()) return 0;
  return static_cast<std::uint8_t>(bytes_[pos_++]);
}

// The high byte is read in its own statement because two byte() calls in one expression would be
// read in an unspecified order; bytes 0x12 0x34 give 0x1234.
std::uint16_t ByteReader::u16() {
  const std::uint16_t high = byte();
  return static_cast<std::uint16_t>(high << 8 | byte());
}

// Both the start and the length are clamped, so pos_ never passes the end; with 10 bytes, pos_ 7
// and count 5, n is 3 and pos_ becomes 10.
std::string_view ByteReader::take(std::size_t count) {
  const std::size_t n = std::min(count, bytes_.size() - std::min(pos_, bytes_.size()));
  const std::string_view out = bytes_.substr(std::min(pos_, bytes_.size()), n);
  pos_ += n;
  return out;
}

std::string_view ByteReader::rest() {
  // Asking for the whole size is clamped by take to whatever remains.
  return take(bytes_.size());
}

// The keys view each entry's own placeholder string, so the map is valid only while the vault
// keeps those entries; on a repeated placeholder emplace keeps the first.
EntryMap entries_by_placeholder(const SessionVault& vault) {
  EntryMap map;
  for (const auto* entry : vault.entries()) map.emplace(entry->placeholder, entry);
  return map;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    // Stops at the first invalid sequence.
    const auto decoded = quivra_core::unicode::decode_at(text, pos);
    if (!decoded.valid) return false;
    pos += decoded.length;
  }
  return true;
}

// Each invalid sequence, whatever its decoded length, becomes one "?"; "a\xFFb" gives "a?b".
std::string make_valid_utf8(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto decoded = quivra_core::unicode::decode_at(text, pos);
    if (decoded.valid) {
      out += text.substr(pos, decoded.length);
    } else {
      out += '?';
    }
    pos += decoded.length;
  }
  return out;
}

namespace {

char ascii_lower(char c) {
  // Only ASCII A to Z is folded, and only on the text side, so the needle must already be lower
  // case.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool contains_ignoring_case(std::string_view text, std::string_view lower_needle) {
  return std::search(text.begin(), text.end(), lower_needle.begin(), lower_needle.end(),
                     [](char a, char b) { return ascii_lower(a) == b; }) != text.end();
}

// Positions where a character starts, the facade's way: an invalid byte is a character of its own.
std::vector<bool> character_starts(std::string_view text) {
  // One slot more than the text, so an offset equal to its size counts as a boundary and a span
  // may end there.
  std::vector<bool> starts(text.size() + 1, false);
  for (std::size_t pos = 0; pos < text.size();) {
    starts[pos] = true;
    pos += quivra_core::unicode::decode_at(text, pos).length;
  }
  starts[text.size()] = true;
  return starts;
}

// These spans replace text with a general class, not a vault placeholder, so no entry backs them.
bool is_generalisation(const quivra_core::RedactionSpan& span) {
  return (span.kind() == "GENERAL_DATE" && span.placeholder.starts_with("[DATUM: Q")) ||
         (span.kind() == "GENERAL_AMOUNT" && span.placeholder.starts_with("[BETRAG: "));
}

void check_spans(std::string_view normalized, const SanitizeOutcome& outcome,
                 const EntryMap& entries) {
  const std::vector<bool> starts = character_starts(normalized);
  std::string rebuilt;
  std::size_t cursor = 0;
  for (const auto& span : outcome.spans) {
    require(span.start < span.end, "span is empty or reversed");
    require(span.end <= normalized.size(), "span ends past the normalised text");
    // cursor is the previous span's end, so spans may touch but never overlap.
    require(span.start >= cursor, "spans overlap or are out of order");
    // Indexing starts is in range here because the end check above aborts first.
    require(starts[span.start] && starts[span.end], "span cuts a character");
    rebuilt += normalized.substr(cursor, span.start - cursor);
    rebuilt += span.placeholder;
    cursor = span.end;
    // A generalisation's placeholder still goes into rebuilt; only the vault lookup is skipped.
    if (is_generalisation(span)) continue;
    const auto entry = entries.find(span.placeholder);
    require(entry != entries.end(), "span placeholder has no vault entry");
    const std::string_view surface = normalized.substr(span.start, span.end - span.start);
    const auto& variants = entry->second->variants;
    // An entry may record several surface forms for one placeholder; the span's text must be one
    // of them.
    require(std::any_of(variants.begin(), variants.end(),
                        [&](const auto& v) { return v.view() == surface; }),
            "vault entry did not record the span's text");
  }
  rebuilt += normalized.substr(cursor);
  require(rebuilt == outcome.sanitized_text.view(),
          "output is not the normalised text with spans replaced");
  for (const auto& statute : outcome.kept_statutes) {
    require(!statute.empty() && normalized.find(statute) != std::string_view::npos,
            "kept statute is not in the text");
  }
}

// What rehydrating the scrub must give when it holds no link syntax and the text had no "[": the
// normalised text with real values in place of placeholders and generalisations left standing.
std::string expected_round_trip(std::string_view normalized, const SanitizeOutcome& outcome,
                                const EntryMap& entries) {
  std::string out;
  std::size_t cursor = 0;
  for (const auto& span : outcome.spans) {
    out += normalized.substr(cursor, span.start - cursor);
    const auto entry = entries.find(span.placeholder);
    // Spans without an entry, the generalisations, keep their placeholder text.
    out += entry == entries.end() ? std::string_view(span.placeholder)
                                  : entry->second->real_value.view();
    cursor = span.end;
  }
  out += normalized.substr(cursor);
  return out;
}

}  // namespace

bool may_hold_link_context(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const char next = text[i + 1];
    const bool letter = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
    // "<" counts only before a letter, "!" or "/", so "a<b" matches but "a < b" does not.
    if (text[i] == '<' && (letter || next == '!' || next == '/')) {
      return true;
    }
  }
  for (const std::string_view marker :
       {"](", "]:", "//", "url(", "mailto:", "javascript:", "data:", "blob:"}) {
    // The markers are lower case, so "URL(" or "MAILTO:" in the text still match.
    if (contains_ignoring_case(text, marker)) return true;
  }
  return false;
}

std::string restore_all(std::string_view text, const EntryMap& entries, std::uint64_t& count,
                        std::size_t* longest_output) {
  std::string out;
  std::size_t longest = 0;
  count = 0;
  // After a "[" whose bracket text is no placeholder only the "[" is copied, so in "[a[P]" the
  // scan still finds "[P]" at the second "[".
  for (std::size_t pos = 0; pos < text.size();) {
    if (text[pos] == '[') {
      const std::size_t close = text.find(']', pos + 1);
      if (close != std::string_view::npos) {
        const auto entry = entries.find(text.substr(pos, close - pos + 1));
        if (entry != entries.end()) {
          out += entry->second->real_value.view();
          // A withheld placeholder keeps its own text, so each counts at the larger of value and
          // placeholder and plain bytes count once.
          longest += std::max(entry->second->real_value.size(), entry->first.size());
          ++count;
          pos = close + 1;
          continue;
        }
      }
    }
    out += text[pos++];
    ++longest;
  }
  if (longest_output != nullptr) *longest_output = longest;
  return out;
}

void check_sanitize_outcome(std::string_view input, const quivra_core::EngineConfig& config,
                            const SanitizeOutcome& outcome, SessionVault& vault) {
  // Mode 0 is a pass-through: same bytes, no spans, never blocked.
  if (config.mode == 0) {
    require(outcome.sanitized_text.view() == input && outcome.spans.empty() && !outcome.blocked,
            "mode 0 must return the input unchanged");
    return;
  }
  // The oracle normalises the input itself and checks the engine against that.
  const auto normalized = quivra_core::strip_and_normalize_text(input);
  require(outcome.invisible_chars_stripped == normalized.removed, "invisible count differs");
  if (outcome.blocked) {
    require(outcome.sanitized_text.empty() && outcome.spans.empty(), "blocked outcome has text");
    // A block is accepted only in mode 2 and only with a reason attached.
    require(config.mode == 2 && outcome.block_reason.has_value(),
            "a fresh vault refused outside mode 2");
    return;
  }
  require(!outcome.block_reason.has_value(), "reason without a block");
  const EntryMap entries = entries_by_placeholder(vault);
  check_spans(normalized.text.view(), outcome, entries);

  // Round trip. Invalid UTF-8 is left out: normalising it twice can join bytes into a new
  // invisible character, so the reply's normalised form may differ from the scrub's.
  const std::string_view scrubbed = outcome.sanitized_text.view();
  if (!is_valid_utf8(input) || may_hold_link_context(scrubbed)) return;
  const auto back = vault.rehydrate_with_linkctx(scrubbed);
  std::uint64_t found = 0;
  const std::string restored = restore_all(scrubbed, entries, found);
  // Past the output limit the restored text is not built, so no comparison applies.
  if (back.output_limit_exceeded) return;
  require(back.withheld_in_links == 0, "placeholder withheld without a link context");
  require(back.restored == found, "restored count differs from the placeholders present");
  require(back.text.view() == restored, "rehydration did not restore every placeholder");
  // A user's own bracketed text could match a placeholder and be restored, so the full round trip
  // holds only when the text had no "[".
  if (normalized.text.view().find('[') == std::string_view::npos) {
    require(restored == expected_round_trip(normalized.text.view(), outcome, entries),
            "scrub and rehydration do not give back the normalised text");
  }
}

void check_rehydrate_outcome(std::string_view reply, const RehydrateOutcome& outcome,
                             const SessionVault& vault, std::size_t max_output_bytes) {
  // The vault given here is live, so a shredded refusal is never right.
  require(!outcome.refused_shredded, "a live vault refused");
  const EntryMap entries = entries_by_placeholder(vault);
  // With no entries nothing can be restored, and the reply is expected back without normalisation.
  if (entries.empty()) {
    require(outcome.text.view() == reply && outcome.restored == 0,
            "an empty vault must return the reply unchanged");
    return;
  }
  const auto normalized = quivra_core::strip_and_normalize_text(reply);
  const std::string_view text = normalized.text.view();
  std::uint64_t found = 0;
  std::size_t longest = 0;
  const std::string all_restored = restore_all(text, entries, found, &longest);
  // Every placeholder found is either restored or withheld, never dropped.
  require(outcome.restored + outcome.withheld_in_links == found,
          "restored and withheld do not add up to the placeholders present");
  if (outcome.output_limit_exceeded) {
    require(outcome.text.empty(), "an oversized output was built");
    // longest is the most any choice of withholding could produce, so a refusal below it means the
    // limit was applied too early.
    require(found > 0, "a reply without vault placeholders was refused for its length");
    // A withheld placeholder may be longer than its value, so the bound takes the longer one.
    require(longest > max_output_bytes, "output limit hit below the limit");
    return;
  }
  if (outcome.withheld_in_links == 0) {
    require(outcome.text.view() == all_restored, "nothing withheld but output differs");
  }
  // Even with nothing restored the output is the normalised reply, not the raw one.
  if (outcome.restored == 0) {
    require(outcome.text.view() == text, "nothing restored but output is not the normalised reply");
  }
  if (!may_hold_link_context(text)) {
    require(outcome.withheld_in_links == 0, "placeholder withheld without a link context");
  }
  // Any output that was built stays within the limit.
  require(outcome.text.size() <= max_output_bytes, "output passes the limit");
}

}  // namespace quivra_fuzz

#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "quivra_core/engine.hpp"
#include "quivra_core/vault.hpp"

// Helpers shared by the fuzz targets: reading settings from the input bytes and the invariants
// every outcome must keep whatever the input.
namespace quivra_fuzz {

// Stops the run with a message naming the broken invariant (never the input's bytes; the fuzzer
// saves those as the crash file).
[[noreturn]] void fail(const char* invariant);

inline void require(bool holds, const char* invariant) {
  if (!holds) fail(invariant);
}

// Reads settings off the front of a fuzz input; past the end every read gives zeros.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}

  [[nodiscard]] std::uint8_t byte();
  [[nodiscard]] std::uint16_t u16();
  // Up to `count` bytes.
  [[nodiscard]] std::string_view take(std::size_t count);
  [[nodiscard]] std::string_view rest();

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// The vault's live entries by placeholder.
using EntryMap = std::map<std::string_view, const quivra_core::vault::VaultEntry*>;
[[nodiscard]] EntryMap entries_by_placeholder(const quivra_core::vault::SessionVault& vault);

[[nodiscard]] bool is_valid_utf8(std::string_view text);
// `text` with every invalid byte replaced by "?": settings reach the engine as valid UTF-8.
[[nodiscard]] std::string make_valid_utf8(std::string_view text);

// True when `text` holds something that could open a link context in a reply (a tag, a link
// target or reference, a style URL, a scheme or "//"). Without any, rehydration must restore
// every placeholder it finds.
[[nodiscard]] bool may_hold_link_context(std::string_view text);

// `text` with every vault placeholder replaced by its real value, found the way rehydration finds
// them (from a "[" to the first "]" after it) but ignoring link contexts. `count` receives the
// number replaced; `longest_output`, if given, the size of the largest output any choice of
// withheld placeholders could give.
[[nodiscard]] std::string restore_all(std::string_view text, const EntryMap& entries,
                                      std::uint64_t& count, std::size_t* longest_output = nullptr);

// Checks a scrub's outcome against its input, settings and fresh vault: mode 0 and refusals as
// documented, spans sorted, disjoint, on character boundaries and inside the normalised text, the
// output made of the normalised text with each span replaced by its placeholder, and every vault
// placeholder backed by an entry that recorded the span's text. Where the output holds no link
// syntax, rehydrating it must restore every placeholder (and give back the normalised text when
// that had no "["); this rehydrates through `vault`, which does not change a live vault.
void check_sanitize_outcome(std::string_view input, const quivra_core::EngineConfig& config,
                            const quivra_core::SanitizeOutcome& outcome,
                            quivra_core::vault::SessionVault& vault);

// Checks one rehydration of `reply` against the vault: counts that add up to the placeholders
// present, the normalised reply when nothing was restored, all placeholders restored when none
// was withheld, and the documented refusals.
void check_rehydrate_outcome(std::string_view reply,
                             const quivra_core::vault::RehydrateOutcome& outcome,
                             const quivra_core::vault::SessionVault& vault,
                             std::size_t max_output_bytes);

}  // namespace quivra_fuzz

// Fills a vault by scrubbing the first part of the input, then rehydrates the rest as a reply and
// checks the outcome.
//
// Layout: flags (bit 0 generalise, bit 1 default gazetteer terms, bit 2 a small output limit,
// bit 3 also record every line of the first part as a value of its own), one byte giving the
// share of the rest that is scrubbed, then the bytes. In the reply, bytes 0x01 to 0x08 stand for
// the vault's placeholders (byte b for entry (b - 1) mod n), so placeholders meet link syntax
// often.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "quivra_core/engine.hpp"
#include "quivra_core/vault.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quivra_fuzz::ByteReader in(data, size);
  const std::uint8_t flags = in.byte();
  const std::uint8_t share = in.byte();
  const std::string_view bytes = in.rest();
  const std::size_t split = bytes.size() * share / 256;

  quivra_core::EngineConfig config = quivra_core::EngineConfig::defaults();
  config.generalise = (flags & 1) != 0;
  if ((flags & 2) == 0) config.gazetteer_terms.clear();
  quivra_core::vault::SessionVault vault;
  const std::string_view first = bytes.substr(0, split);
  (void)quivra_core::sanitize(first, config, vault);
  if ((flags & 8) != 0) {
    // Values straight from the input reach the vault whatever the detectors find.
    const quivra_core::vault::ReservedTokens none;
    constexpr const char* kKinds[] = {"PERSON", "IBAN", "PII", "EMAIL"};
    std::size_t line = 0;
    for (std::size_t start = 0; start < first.size() && line < 8; ++line) {
      const std::size_t end = std::min(first.find('\n', start), first.size());
      const std::string_view value = first.substr(start, end - start);
      if (!value.empty()) {
        const std::string key = std::string("RAW::") + std::string(value);
        (void)vault.allocate_or_record(key, kKinds[line % 4], value, "L2", "fuzz", none);
      }
      start = end + 1;
    }
  }

  const auto entries = vault.entries();
  std::string reply;
  for (const char c : bytes.substr(split)) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 1 && code <= 8 && !entries.empty()) {
      reply += entries[(code - 1) % entries.size()]->placeholder;
    } else {
      reply += c;
    }
  }

  // A small limit now and then, so the refusal of an oversized output is exercised too.
  const std::size_t limit =
      (flags & 4) != 0 ? reply.size() + 16 : quivra_core::vault::kRehydrateOutputLimit;
  const auto outcome = vault.rehydrate_with_linkctx(reply, limit);
  quivra_fuzz::check_rehydrate_outcome(reply, outcome, vault, limit);
  const auto again = vault.rehydrate_with_linkctx(reply, limit);
  quivra_fuzz::require(again.text == outcome.text && again.restored == outcome.restored,
                       "rehydrating the same reply twice gives different results");

  vault.crypto_shred();
  const auto refused = vault.rehydrate_with_linkctx(reply, limit);
  quivra_fuzz::require(refused.refused_shredded && refused.restored == 0 &&
                           !refused.output_limit_exceeded && refused.text.view() == reply,
                       "a shredded vault did not return the reply unchanged");
  return 0;
}

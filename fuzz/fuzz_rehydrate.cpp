// Fills a vault by scrubbing the first part of the input, then rehydrates the rest as a reply and
// checks the outcome.
//
// Layout: flags (bit 0 generalise, bit 1 default gazetteer terms), one byte giving the share of
// the rest that is scrubbed, then the bytes. In the reply, bytes 0x01 to 0x08 stand for the
// vault's placeholders (byte b for entry (b - 1) mod n), so placeholders meet link syntax often.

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
  (void)quivra_core::sanitize(bytes.substr(0, split), config, vault);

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
  quivra_fuzz::require(refused.refused_shredded && refused.restored == 0,
                       "a shredded vault rehydrated");
  if (!refused.output_limit_exceeded) {
    quivra_fuzz::require(refused.text.view() == reply, "a shredded vault changed the reply");
  }
  return 0;
}

#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

namespace quivra_desktop_lib::state {

// Running usage counters. They start at zero, only grow, and survive every shred. Each is named
// after its status key (clipboardRuns, totalSpansScrubbed, ...).
struct ExposureCounters {
  std::uint64_t clipboard_runs = 0;
  std::uint64_t total_spans_scrubbed = 0;
  // Blocked scrubs, plus clipboards cleared for being oversized or image-only.
  std::uint64_t fail_closed_blocks = 0;
  std::uint64_t iban_count = 0;
  std::uint64_t ahv_count = 0;
  std::uint64_t uid_count = 0;
  // Spans of kind "SECRET" or "OBFUSCATED".
  std::uint64_t secret_count = 0;
  std::uint64_t card_count = 0;
  std::uint64_t person_count = 0;
  std::uint64_t statutes_preserved = 0;
  // Raised by the rehydration paths, not by scrubs.
  std::uint64_t linkctx_withheld = 0;
  std::uint64_t auto_rehydrated_count = 0;

  friend bool operator==(const ExposureCounters&, const ExposureCounters&) = default;
};

// The twelve counters under their keys, in the order above.
void to_json(nlohmann::ordered_json& out, const ExposureCounters& counters);

}  // namespace quivra_desktop_lib::state

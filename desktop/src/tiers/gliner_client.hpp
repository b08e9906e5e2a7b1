#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "loopback_ports.hpp"
#include "quivra_core/engine.hpp"

namespace quivra_desktop_lib::tiers {

class LoopbackCancel;

// The entity labels asked of the named-entity sidecar, in the order sent.
inline constexpr std::array<std::string_view, 14> kTier2Labels = {
    "person",        "full_name",      "organization",       "street_address",
    "address",       "email",          "phone_number",       "iban",
    "bank_account",  "account_number", "national_id_number", "passport_number",
    "date_of_birth", "tax_id"};
inline constexpr std::chrono::milliseconds kTier2ProbeTimeout{60};

// Why the sidecar gave no answer to use.
enum class SidecarMiss : std::uint8_t {
  kNotAnswering,  // no listener, no request written, or an unusable answer
  kForeignOwner,  // the port is held by another user's program: nothing was sent
  kCancelled,     // the caller's cancel ended the exchange; the sidecar may well be there
  kTimedOut,      // the sidecar took the connection but did not read the request or answer in time
  kPaused,        // not asked: its last exchange ran out of time a short while ago
};

// Asks the named-entity sidecar on 127.0.0.1:`port` for the entities of `text` (the normalised
// text the engine will scrub; offsets refer to it). Returns a miss when the sidecar is not there
// (no listener within 60 ms, no request written), is another user's program, or its answer is
// unusable; otherwise its spans, possibly none, as "T2 · GLiNER2" findings in reply order. Spans
// with a low score (above 0, below 0.4) or offsets outside the text or off character boundaries are
// dropped one by one. Invalid UTF-8 bytes of the text are sent as "?", so offsets keep their
// meaning. Request and reply are wiped. Blocks up to the probe and the exchange, which `timeout`
// bounds as a whole (an answer not complete by then is unusable); a raised `cancel` (may be null)
// ends it early with kCancelled. Any thread.
[[nodiscard]] std::expected<std::vector<quivra_core::ExternalSpan>, SidecarMiss>
extract_tier2_gliner_server(std::string_view text, std::uint16_t port,
                            std::chrono::milliseconds timeout = kTier2RequestTimeout,
                            const LoopbackCancel* cancel = nullptr);

// The reading half of `extract_tier2_gliner_server`: the sidecar's reply `body` to a request for
// `text`. Nothing when the reply is unusable: not one JSON value, an "error" key, "spans" not an
// array, or any span without start, end and label of the right types. Pure; never throws.
[[nodiscard]] std::optional<std::vector<quivra_core::ExternalSpan>> gliner_spans_from_reply(
    std::string_view text, std::string_view body);

}  // namespace quivra_desktop_lib::tiers
